#pragma once

#include "drivers/link/Connection.h"
#include "drivers/rod4/AsciiRemoteProtocol.h"
#include "drivers/rod4/BinaryTelegram.h"
#include "drivers/rod4/ROD4BinaryProtocol.h"
#include "drivers/rod4/ScanTelegram.h"
#include "drivers/scanners/ScannerLink.h"
#include "drivers/scanners/ScannerWaits.h"
#include "pass/ProcessWaits.h"
#include "pass/ReconnectBackoff.h"
#include "pass/ScanClock.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace scanners {

// How a ROD4 scanner sends its scans: ASCII telegrams of ranges or of points, or binary telegrams.
enum class Rod4Protocol { AsciiPolar, AsciiCartesian, Binary };

// The protocol setting's values "ASCII_POLAR" and "ASCII_CARTESIAN"; any other text is the binary
// protocol, as the scanners have always read it.
Rod4Protocol Rod4ProtocolFromSetting(const QString& setting);
const char* Rod4ProtocolName(Rod4Protocol protocol);

// What the side and the front ROD4 scanners share: the link to the scanner and its protocol, the
// acquisition thread that configures the scanner and then reads its scans, the watchdog that takes a
// silent link for lost, the reopening of a lost link, the scan counters and the time of each scan.
//
// The thread configures the scanner ("M-", "DS 1" ... "DS 12", "CS 1 start end 0 0", then "M+" for
// the ASCII protocols or "SB+" for the binary one) and hands every measurement telegram of the
// window it asked for to the scan handler, as a parsed telegram (Cartesian points turned into
// ranges) with the time the scan was taken (engine::ScanClock, from the telegram's scan counter).
// Anything else on the link (the scanner's answers, damaged telegrams, telegrams of another
// window) is dropped and does not count as a sign of life: a link that brings no measurement
// telegram for linkSilenceMs is closed here. A link found closed is lost: the loss handler runs
// once, and the thread reopens the link after reconnectFirstMs, doubling the wait after each failed
// attempt up to reconnectLongestMs, sends the start-up commands again and reads on; the scanner's
// counter and time are taken afresh. A failed command at the very first start-up ends the thread
// with the sequence's code instead.
//
// Threads: the owner calls connect, disconnect, start and stop from one thread while the acquisition
// is stopped (stop may also come from the acquisition thread itself, through a handler: it then only
// asks the thread to end). The handlers run on the acquisition thread. The counters, linkUp and the
// result may be read from any thread.
class Rod4Acquisition
{
public:
    using ScanHandler = std::function<void(Leuze::ROD4::ScanTelegram& telegram, double scanTime)>;
    using LinkHandler = std::function<void()>;

    Rod4Acquisition(const char* name, AcquisitionRole role);
    ~Rod4Acquisition();
    Rod4Acquisition(const Rod4Acquisition&) = delete;
    Rod4Acquisition& operator=(const Rod4Acquisition&) = delete;

    void setWaits(const ScannerWaits& waits) { waits_ = waits; }
    void setSleeper(engine::Sleeper sleeper) { sleeper_ = std::move(sleeper); }

    // Creates and opens the link; false (and no link kept) when it does not open.
    bool connect(const LinkSettings& settings, Rod4Protocol protocol);
    // Stops the acquisition; tells an open link's scanner "M-" (the command is ASCII whatever the
    // protocol), waits beforeDisconnectMs and closes the link.
    void disconnect();
    bool connected() const { return connected_; }
    bool hasLink() const { return connection_ && connection_->isOpen(); }
    Rod4Protocol protocol() const { return protocol_; }
    const LinkSettings& settings() const { return settings_; }

    // Starts the thread for the window startBeam ... endBeam - 1; false without an open link or
    // while a thread runs. The sequence's codes say how a failed first start-up ends the thread.
    bool start(int startBeam, int endBeam, const StartUpSequence& sequence, ScanHandler onScan,
               LinkHandler onLinkLost);
    // Asks the thread to end after its current telegram and waits for it (not when called on the
    // thread itself).
    void stop();
    bool running() const { return running_; }
    // 0 after a clean stop, -1 when the final stop command failed, a start-up code; empty while the
    // thread runs or before it ran.
    std::optional<int> result() const;

    // A measurement telegram's text parsed for `beamCount` beams in this scanner's ASCII form
    // (Cartesian points become ranges); false for any other text.
    bool parseText(const std::string& text, int beamCount, Leuze::ROD4::ScanTelegram& telegram) const;
    // Counts a scan that was handled outside the thread (tests feeding literal scans).
    void countScan(int scanNumber) { counter_.seen(scanNumber); }

    ScanCounters counters() const { return counter_.counters(); }
    // The link carries scans (false from its loss until it is open again and configured).
    bool linkUp() const { return linkUp_; }
    // Losses of the link and successful reopenings since the acquisition was first started.
    int losses() const { return losses_; }
    int reconnections() const { return reconnections_; }

private:
    void wait(int milliseconds) const;
    void run(int startBeam, int endBeam, StartUpSequence sequence);
    int startUp(int startBeam, int endBeam, const StartUpSequence& sequence);
    // Reads until the link is lost or the thread is asked to end.
    void readScans(int startBeam, int beamCount);
    void handle(Leuze::ROD4::ScanTelegram& telegram);
    // Reopens the lost link with the back-off; false when the thread is asked to end meanwhile.
    bool reconnect(int startBeam, int endBeam, const StartUpSequence& sequence);
    // Sleeps up to `milliseconds` on the (closed) link in short steps; false when asked to end.
    bool pause(int milliseconds);

    const char* name_;
    AcquisitionRole role_;
    LinkSettings settings_;
    Rod4Protocol protocol_ = Rod4Protocol::AsciiPolar;
    std::unique_ptr<Leuze::Connection> connection_;
    // Commands go out in ASCII whatever the protocol; the binary reader reads the binary scans.
    std::unique_ptr<Leuze::ROD4::AsciiRemoteProtocol> ascii_;
    std::unique_ptr<Leuze::ROD4::ROD4BinaryProtocol> binary_;
    std::atomic<bool> connected_{false};

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<int> result_{kNoResult};
    static constexpr int kNoResult = 1;
    ScanHandler onScan_;
    LinkHandler onLinkLost_;

    // The acquisition thread's own.
    std::string text_;
    Leuze::ROD4::BinaryTelegram binaryTelegram_;
    Leuze::ROD4::ScanTelegram telegram_;
    engine::ScanClock clock_;
    double lastScanAt_ = 0;
    engine::ReconnectBackoff backoff_;

    ScanCounter counter_;
    std::atomic<bool> linkUp_{false};
    std::atomic<int> losses_{0};
    std::atomic<int> reconnections_{0};

    ScannerWaits waits_;
    engine::Sleeper sleeper_;
};

} // namespace scanners
