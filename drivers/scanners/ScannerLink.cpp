#include "drivers/scanners/ScannerLink.h"

#include "drivers/link/SerialCom.h"
#include "drivers/link/TcpSocket.h"
#include "drivers/scanners/Log.h"
#include "sys/Clock.h"
#include "sys/Thread.h"

#include <QFile>

namespace scanners {

std::unique_ptr<Leuze::Connection> CreateLink(const LinkSettings& settings)
{
    if (settings.serial()) {
        auto serial = std::make_unique<Leuze::SerialCom>();
        serial->setPortName(QFile::encodeName(settings.serialPort).constData());
        serial->setBaudRate(settings.baudRate);
        return serial;
    }
    auto tcp = std::make_unique<Leuze::TcpSocket>();
    tcp->setAddress(settings.address.toLatin1().constData());
    tcp->setPort(static_cast<unsigned short>(settings.port));
    return tcp;
}

QString LinkName(const LinkSettings& settings)
{
    if (settings.serial())
        return settings.serialPort;
    return settings.address + QLatin1Char(':') + QString::number(settings.port);
}

int SendStartUp(Leuze::ROD4::AsciiRemoteProtocol& protocol, int startBeam, int endBeam,
                const StartUpSequence& sequence, const std::atomic<bool>& running,
                const engine::Sleeper& sleeper)
{
    auto wait = [&](int milliseconds) {
        if (milliseconds > 0 && sleeper)
            sleeper(milliseconds);
    };
    if (!protocol.sendM(false))
        return sequence.stopFailed;
    wait(sequence.afterStopMs);
    for (int segment = 1; segment <= 12; ++segment) {
        if (!running)
            return 0;
        if (!protocol.sendDS(segment))
            return sequence.segmentFailed;
        wait(sequence.afterSegmentMs);
    }
    if (!protocol.sendCS(1, startBeam, endBeam, 0, 0))
        return sequence.configureFailed;
    wait(sequence.afterConfigureMs);
    if (!running)
        return 0;
    if (!protocol.sendM(true))
        return sequence.startFailed;
    return 0;
}

void RunTelegramLoop(Leuze::Connection& link, Leuze::ROD4::AsciiRemoteProtocol& protocol,
                     const std::atomic<bool>& running, int pollMs, int silenceMs,
                     const std::function<void(const std::string& text)>& onTelegram,
                     const std::function<void()>& onLinkLost)
{
    std::string text;
    bool lost = false;
    double lastTelegram = sys::Now();
    while (running) {
        if (protocol.readTelegram(text)) {
            lastTelegram = sys::Now();
            onTelegram(text);
            continue;
        }
        if (!lost && silenceMs > 0 && link.isOpen() && sys::Now() - lastTelegram > silenceMs / 1000.0) {
            qCWarning(lcScanners).noquote() << "no telegram for" << silenceMs << "ms: the link is closed";
            link.close();
        }
        if (!lost && !link.isOpen()) {
            lost = true;
            onLinkLost();
        }
        // A closed link sleeps the whole time, so a dropped scanner costs nothing either.
        link.waitReadable(pollMs);
    }
}

void ScanCounter::seen(int scanNumber)
{
    if (last_ >= 0 && scanNumber > last_ + 1)
        missed_ += std::uint64_t(scanNumber - last_ - 1);
    last_ = scanNumber;
    ++scans_;
}

int AcquisitionProcessor(int processorCount, AcquisitionRole role)
{
    const int onEight[] = {6, 5, 7};
    const int onFour[] = {2, 1, 3};
    const int index = static_cast<int>(role);
    if (processorCount == 8)
        return onEight[index];
    if (processorCount == 4)
        return onFour[index];
    return -1;
}

void PinAcquisitionThread(AcquisitionRole role)
{
    const int processor = AcquisitionProcessor(sys::ProcessorCount(), role);
    if (processor >= 0 && !sys::PinCurrentThread(processor))
        qCWarning(lcScanners) << "cannot pin the acquisition thread to processor" << processor;
}

} // namespace scanners
