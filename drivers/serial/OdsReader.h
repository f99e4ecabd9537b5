#pragma once

#include "drivers/serial/OdsReadings.h"
#include "drivers/serial/SerialLinkWaits.h"
#include "drivers/serial/cnComm.h"
#include "pass/Devices.h"
#include "pass/DistanceTrack.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace serial {

// The distance-sensor reader: stands in for the front scanner as the source of the vehicle's
// distance. It runs from system start until stop() (or its destruction), publishing the newest
// distance and the speed (OdsReadings has the rules), and keeps each reading with the time it
// arrived so that a side scan gets the distance of its own moment (readingAt). A sensor that sends no
// reading for silenceMs is lost: its port is closed, readings stop, and the port is opened again
// with the back-off of SerialLinkWaits.
//
// Threads: start, stop and setLinkWaits belong to the owner's thread. The reader thread writes
// distance and speed, and is the only one to close and reopen the port while it runs; the getters
// may be called from any thread (the side-scanner threads read the distance).
class OdsReader : public engine::DistanceSensorDevice
{
public:
    static constexpr const char* kPortSetting = "115200,8,n,1";
    static constexpr int kInQueue = 1200;
    static constexpr int kOutQueue = 4800;
    static constexpr int kReadWaitMs = 20;
    static constexpr int kReadBufferSize = 1024;

    OdsReader() = default;
    ~OdsReader() override;
    OdsReader(const OdsReader&) = delete;
    OdsReader& operator=(const OdsReader&) = delete;

    void setLinkWaits(const SerialLinkWaits& waits) { linkWaits_ = waits; }

    // Opens the port of [ODS] ComPort at [ODS] Baudrate and starts the reader thread (on processor 7
    // of eight, 3 of four). False when the port cannot be opened or the thread cannot be started.
    // A reader already running is stopped first.
    bool start() override;
    // Ends the reader thread and closes the port.
    void stop() override;
    // The distance while the port is open, nothing otherwise. Never waits.
    std::optional<int> reading() const override;
    // The distance at `time` (sys::Now) while the port is open, from the readings' arrival times.
    std::optional<int> readingAt(double time) const override;
    bool linkUp() const override { return open_; }
    int linkLosses() const override { return losses_; }

    // The port is open: only then is the distance a reading of the sensor. Never waits.
    bool isOpen() const { return open_; }
    bool running() const { return running_; }
    int distance() const { return distance_; }
    double speed() const { return speed_; }
    // Readings since the last start, extrapolated ones included.
    long long readings() const { return readings_; }
    // Successful reopenings of the port after a loss.
    int reconnections() const { return reconnections_; }

private:
    bool openPort(cnComm& port) const;
    void readLoop(cnComm* port);
    // Sleeps up to `milliseconds` in short steps; false when the reader is asked to end meanwhile.
    bool pause(int milliseconds) const;

    SerialLinkWaits linkWaits_;
    int portNumber_ = 0;
    int baudRate_ = 0;
    mutable std::mutex controlMutex_; // guards port_ and thread_; the reader thread never takes it
    std::unique_ptr<cnComm> port_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> open_{false}; // port_ is open
    std::atomic<int> distance_{0};
    std::atomic<double> speed_{0};
    std::atomic<long long> readings_{0};
    std::atomic<int> losses_{0};
    std::atomic<int> reconnections_{0};
    engine::DistanceTrack track_;
};

} // namespace serial
