/*
 * Drives one ROD4 scanner over a link. connect opens the link and builds the ASCII command
 * protocol, plus the binary one for the binary setting; start launches a thread running run. run
 * sends the start-up sequence, then reads scans and hands each through handle to onScan_ with a
 * time from clock_; when the link falls silent or closes it counts a loss, calls onLinkLost_ and
 * reopens with back-off. running_ is the stop flag every loop reads, and result_ holds the
 * thread's outcome.
 */
#include "drivers/scanners/Rod4Acquisition.h"

#include "drivers/link/LinkMessages.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/BinaryCodec.h"
#include "drivers/scanners/Log.h"
#include "pass/Truncate.h"
#include "sys/Clock.h"

#include <algorithm>
#include <cmath>

namespace scanners {

using Leuze::ROD4::ScanTelegram;

Rod4Protocol Rod4ProtocolFromSetting(const QString& setting)
{
    if (setting == QLatin1String("ASCII_POLAR"))
        return Rod4Protocol::AsciiPolar;
    if (setting == QLatin1String("ASCII_CARTESIAN"))
        return Rod4Protocol::AsciiCartesian;
    // Any setting other than the two ASCII names, an empty one included, selects the binary
    // protocol.
    return Rod4Protocol::Binary;
}

const char* Rod4ProtocolName(Rod4Protocol protocol)
{
    switch (protocol) {
    case Rod4Protocol::AsciiPolar:
        return "ASCII_POLAR";
    case Rod4Protocol::AsciiCartesian:
        return "ASCII_CARTESIAN";
    case Rod4Protocol::Binary:
        return "BINARY";
    }
    return "";
}

Rod4Acquisition::Rod4Acquisition(const char* name, AcquisitionRole role) : name_(name), role_(role) {}

Rod4Acquisition::~Rod4Acquisition()
{
    stop();
}

void Rod4Acquisition::wait(int milliseconds) const
{
    if (milliseconds > 0 && sleeper_)
        sleeper_(milliseconds);
}

bool Rod4Acquisition::connect(const LinkSettings& settings, Rod4Protocol protocol)
{
    // An earlier thread and link are torn down first, so settings_ and protocol_ never change
    // under a running thread.
    if (thread_.joinable() || connection_)
        disconnect();
    settings_ = settings;
    protocol_ = protocol;
    std::unique_ptr<Leuze::Connection> link = CreateLink(settings_);
    link->open();
    if (!link->isOpen()) {
        connected_ = false;
        qCWarning(lcScanners).noquote() << name_ << "cannot connect to" << LinkName(settings_);
        return false;
    }
    connection_ = std::move(link);
    // The ASCII protocol exists for every kind because the start-up and stop commands are always
    // sent as text.
    ascii_ = std::make_unique<Leuze::ROD4::AsciiRemoteProtocol>();
    ascii_->setConnection(connection_.get());
    if (protocol_ == Rod4Protocol::Binary) {
        binary_ = std::make_unique<Leuze::ROD4::ROD4BinaryProtocol>();
        binary_->setConnection(connection_.get());
    }
    connected_ = true;
    return true;
}

void Rod4Acquisition::disconnect()
{
    stop();
    if (connection_ && connection_->isOpen() && ascii_) {
        // The scanner stops sending whichever protocol was chosen.
        ascii_->sendM(false);
        wait(waits_.beforeDisconnectMs);
    }
    ascii_.reset();
    binary_.reset();
    if (connection_)
        connection_->close();
    connection_.reset();
    connected_ = false;
    linkUp_ = false;
}

bool Rod4Acquisition::start(int startBeam, int endBeam, const StartUpSequence& sequence, ScanHandler onScan,
                            LinkHandler onLinkLost)
{
    if (thread_.joinable()) {
        if (running_)
            return false;
        // Assigning to a joinable std::thread calls std::terminate, so a thread that ended by
        // itself is joined before thread_ is replaced.
        thread_.join(); // a thread that ended on a failed command
    }
    if (!connection_ || !connection_->isOpen() || !ascii_) {
        qCWarning(lcScanners) << name_ << "has no open link; the acquisition is not started";
        return false;
    }
    onScan_ = std::move(onScan);
    onLinkLost_ = std::move(onLinkLost);
    backoff_.set(waits_.reconnectFirstMs, waits_.reconnectLongestMs);
    running_ = true;
    result_ = kNoResult;
    thread_ = std::thread(&Rod4Acquisition::run, this, startBeam, endBeam, sequence);
    return true;
}

void Rod4Acquisition::stop()
{
    running_ = false;
    if (!thread_.joinable())
        return;
    // Called from onScan_ or onLinkLost_, stop runs on the acquisition thread, where join would
    // fail with a deadlock error; the thread is detached and ends once its loop sees running_
    // false.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

std::optional<int> Rod4Acquisition::result() const
{
    const int result = result_;
    if (result == kNoResult)
        return std::nullopt;
    return result;
}

bool Rod4Acquisition::parseText(const std::string& text, int beamCount, ScanTelegram& telegram) const
{
    const auto form = protocol_ == Rod4Protocol::AsciiCartesian ? Leuze::ROD4::TelegramForm::Cartesian
                                                                : Leuze::ROD4::TelegramForm::Polar;
    if (!Leuze::ROD4::ParseMeasurementTelegram(text, beamCount, form, telegram))
        return false;
    if (form == Leuze::ROD4::TelegramForm::Cartesian) {
        // The tests of a scan work on ranges; a Cartesian telegram carries the point instead.
        for (Leuze::ROD4::TelegramBeam& b : telegram.block.beams) {
            // The Cartesian x (in range) and y are signed 16-bit values; the range is their
            // length, e.g. x = 3000, y = -4000 gives 5000, capped at 65535.
            const double r = std::hypot(double(int16_t(b.range)), double(int16_t(b.rawY)));
            b.range = uint16_t(std::min(engine::TruncToInt(r), 65535));
        }
    }
    return true;
}

int Rod4Acquisition::startUp(int startBeam, int endBeam, const StartUpSequence& sequence)
{
    if (!ascii_->sendM(false))
        return sequence.stopFailed;
    wait(sequence.afterStopMs);
    // A stop request between the DS commands returns 0, which run takes as success and then leaves
    // its loop at once, since running_ is false.
    for (int segment = 1; segment <= 12; ++segment) {
        if (!running_)
            return 0;
        if (!ascii_->sendDS(segment))
            return sequence.segmentFailed;
        wait(sequence.afterSegmentMs);
    }
    if (!ascii_->sendCS(1, startBeam, endBeam, 0, 0))
        return sequence.configureFailed;
    wait(sequence.afterConfigureMs);
    if (!running_)
        return 0;
    // The binary kind switches binary output on; the ASCII kind sends M+.
    const bool started = binary_ ? binary_->sendBinaryOutput(true) : ascii_->sendM(true);
    return started ? 0 : sequence.startFailed;
}

void Rod4Acquisition::run(int startBeam, int endBeam, StartUpSequence sequence)
{
    PinAcquisitionThread(role_);
    counter_.restart();
    clock_.restart();
    const int started = startUp(startBeam, endBeam, sequence);
    if (started != 0) {
        qCWarning(lcScanners) << name_ << "ends: start-up command failed with" << started;
        result_ = started;
        running_ = false;
        return;
    }
    linkUp_ = true;
    while (running_) {
        readScans(startBeam, endBeam - startBeam);
        if (!running_)
            break;
        linkUp_ = false;
        ++losses_;
        qCWarning(lcScanners).noquote()
            << name_ << "lost its link to" << LinkName(settings_) << "; it is opened again";
        if (onLinkLost_)
            onLinkLost_();
        if (!reconnect(startBeam, endBeam, sequence))
            break;
    }
    // The scanner stops sending; binary scans are switched off first.
    bool stopped = true;
    if (binary_)
        stopped = binary_->sendBinaryOutput(false);
    // M- is sent even when switching binary output off failed, because it is evaluated first;
    // either failure makes the result -1.
    stopped = ascii_->sendM(false) && stopped;
    result_ = stopped ? 0 : -1;
}

void Rod4Acquisition::readScans(int startBeam, int beamCount)
{
    Leuze::Connection& link = *connection_;
    // The silence clock starts on entry, so a scanner that never sends is caught too.
    lastScanAt_ = sys::Now();
    while (running_) {
        if (binary_) {
            while (running_ && binary_->pollTelegram(binaryTelegram_)) {
                if (Leuze::ROD4::ScanFromBinaryTelegram(binaryTelegram_, startBeam, beamCount, telegram_))
                    handle(telegram_);
            }
        } else {
            while (running_ && ascii_->readTelegram(text_)) {
                if (parseText(text_, beamCount, telegram_))
                    handle(telegram_);
            }
        }
        const int silenceMs = waits_.linkSilenceMs;
        // A linkSilenceMs of 0 or less turns the check off; with 2000 and the last scan 2.5 s ago
        // the link is closed and readScans returns as a loss.
        if (silenceMs > 0 && link.isOpen() && sys::Now() - lastScanAt_ > silenceMs / 1000.0) {
            qCWarning(lcScanners).noquote()
                << name_ << "sent no scan for" << silenceMs << "ms: the link is closed";
            link.close();
        }
        if (!link.isOpen())
            return;
        link.waitReadable(waits_.linkPollMs);
    }
}

void Rod4Acquisition::handle(ScanTelegram& telegram)
{
    const double now = sys::Now();
    lastScanAt_ = now;
    backoff_.reset();
    counter_.seen(telegram.scanNumber);
    // The time handed on comes from clock_ with the scanner's scan number, not from arrival alone;
    // clock_ restarts at every start-up.
    const double taken = clock_.stamp(std::uint32_t(telegram.scanNumber), now);
    if (onScan_)
        onScan_(telegram, taken);
}

bool Rod4Acquisition::pause(int milliseconds)
{
    const int step = std::max(waits_.linkPollMs, 1);
    // Waits in linkPollMs slices so a stop is seen within one slice: 1000 ms with 300 ms slices
    // waits 300, 300, 300, then 100.
    for (int slept = 0; slept < milliseconds && running_; slept += step)
        connection_->waitReadable(std::min(step, milliseconds - slept)); // closed: it sleeps
    return running_;
}

bool Rod4Acquisition::reconnect(int startBeam, int endBeam, const StartUpSequence& sequence)
{
    // A scanner that is away stays away for a while: its attempts are logged, not shown.
    const Leuze::QuietLinkMessages quiet;
    while (pause(backoff_.next())) {
        connection_->open();
        if (!connection_->isOpen())
            continue;
        // A fresh ASCII protocol on the reopened link, and binary_ cleared, so state from the lost
        // link is not carried over.
        ascii_ = std::make_unique<Leuze::ROD4::AsciiRemoteProtocol>();
        ascii_->setConnection(connection_.get());
        if (binary_)
            binary_->clear();
        const int started = startUp(startBeam, endBeam, sequence);
        if (!running_)
            return false;
        // A failed start-up, or a link that closed during it, goes on to the next back-off wait.
        if (started != 0 || !connection_->isOpen()) {
            connection_->close();
            continue;
        }
        counter_.restart();
        clock_.restart();
        ++reconnections_;
        linkUp_ = true;
        qCInfo(lcScanners).noquote() << name_ << "is connected again to" << LinkName(settings_);
        return true;
    }
    // Reached only when pause sees a stop; run then leaves its loop and sends the stop commands.
    return false;
}

} // namespace scanners
