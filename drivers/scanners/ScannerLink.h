#pragma once

#include "drivers/link/Connection.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// Pieces of the ROD4 acquisition threads of the side and front scanners: their link, the start-up
// commands' codes, the scan counters and the processor a thread runs on.
namespace scanners {

// Which link a scanner is reached by: "Connection"/"Type" "SERIAL" (exactly) is a serial port,
// anything else TCP.
struct LinkSettings
{
    QString type;
    QString address;
    int port = 0;
    QString serialPort;
    int baudRate = 0;

    bool serial() const { return type == QLatin1String("SERIAL"); }
};

// The link, not opened yet.
std::unique_ptr<Leuze::Connection> CreateLink(const LinkSettings& settings);
// "address:port" or the serial port's name, for messages.
QString LinkName(const LinkSettings& settings);

// The start-up of an acquisition thread: "M-", "DS 1" ... "DS 12", "CS 1 start end 0 0", then "M+"
// (or "SB+" for binary scans), with the waits between them, and the code each failing step ends the
// thread with.
struct StartUpSequence
{
    int afterStopMs = 0;
    int afterSegmentMs = 0;
    int afterConfigureMs = 0;
    int stopFailed = -1;
    int segmentFailed = -1;
    int configureFailed = -1;
    int startFailed = -1;
};

// Scans received and scans missing from the scanner's numbering (it counts every scan it sends) while
// an acquisition ran.
struct ScanCounters
{
    std::uint64_t scans = 0;
    std::uint64_t missed = 0;
};

// Counted on the acquisition thread, read from any thread.
class ScanCounter
{
public:
    // A new acquisition: scans sent while none ran are not missed ones.
    void restart() { last_ = -1; }
    void seen(int scanNumber);
    ScanCounters counters() const { return {scans_.load(), missed_.load()}; }

private:
    std::atomic<std::uint64_t> scans_{0};
    std::atomic<std::uint64_t> missed_{0};
    long long last_ = -1; // acquisition thread only
};

enum class AcquisitionRole { Left, Right, Front };

// The processor an acquisition thread is pinned to: on 8 processors left 6, right 5, front 7; on 4
// left 2, right 1, front 3; none (-1) on any other machine.
int AcquisitionProcessor(int processorCount, AcquisitionRole role);
// Pins the calling thread as above for this machine.
void PinAcquisitionThread(AcquisitionRole role);

} // namespace scanners
