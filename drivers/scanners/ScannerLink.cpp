/*
 * Builds the unopened serial or TCP link from the settings and names it for messages, counts scans
 * and gaps in the scanner's numbering, and picks and pins the processor of an acquisition thread.
 * CreateLink and LinkName branch on the same serial() test, so a setting is serial in both or in
 * neither.
 */
#include "drivers/scanners/ScannerLink.h"

#include "drivers/link/SerialCom.h"
#include "drivers/link/TcpSocket.h"
#include "drivers/scanners/Log.h"
#include "sys/Thread.h"

#include <QFile>

namespace scanners {

std::unique_ptr<Leuze::Connection> CreateLink(const LinkSettings& settings)
{
    if (settings.serial()) {
        auto serial = std::make_unique<Leuze::SerialCom>();
        // The serial port's name goes through the local file-name encoding, while the TCP address
        // below is converted to Latin-1.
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

void ScanCounter::seen(int scanNumber)
{
    // Example: last 10, then 14 adds 3 missed (11, 12, 13). After restart last_ is -1, so the
    // first scan adds none; a number at or below the last one adds none either but still becomes
    // the last.
    if (last_ >= 0 && scanNumber > last_ + 1)
        missed_ += std::uint64_t(scanNumber - last_ - 1);
    last_ = scanNumber;
    ++scans_;
}

int AcquisitionProcessor(int processorCount, AcquisitionRole role)
{
    // Indexed by the role's order Left, Right, Front.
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
    // -1 skips pinning; a failed pin is only warned about and the thread runs on unpinned.
    if (processor >= 0 && !sys::PinCurrentThread(processor))
        qCWarning(lcScanners) << "cannot pin the acquisition thread to processor" << processor;
}

} // namespace scanners
