#pragma once

#include "drivers/serial/SerialLinkWaits.h"
#include "drivers/serial/cnComm.h"
#include "pass/Devices.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace serial {

// The fixed waits of the light curtain's start-up and end of pass. Tests shorten them; the trial read
// must stay long enough for a few frames to arrive.
struct CmlWaits
{
    int betweenWritesMs = 1;        // between the copies of a configuration frame
    int afterConfigurationMs = 200; // after the copies of each configuration frame
    int trialReadMs = 2000;         // reading at start-up before the curtain counts as silent
    int endOfPassGapMs = 1;         // between the end-of-pass bytes

    // No waits but a trial read that still sees several frames of a curtain sending 25 a second.
    static CmlWaits Short() { return CmlWaits{0, 0, 300, 0}; }
};

// The light-curtain reader: sets the curtain up, reads its frames on a thread of its own while a
// measurement runs, keeps the beam states of the last frame and records one line per frame into
// "Pin.rec" between vehicle-in and vehicle-out. Each line carries the time and distance taken at the
// read that brought the frame's first byte: the front scanner's distance while it measures or, while
// the distance sensor stands in for the front scanner (its port is open), the sensor's reading; at
// other times the last ones again.
//
// While it reads, a curtain that sends no frame for silenceMs (SerialLinkWaits) is lost: the reader
// closes its port, opens it again with the back-off, sets the curtain up again and reads on.
//
// Threads:
// - initialize, startReading, close, setFrontScanner, setDistanceSensor, setDistanceProbe, setWaits:
//   the owner's thread (engine start-up and start of measuring), one call at a time.
// - startRecording, stopRecording, stopReading/setRunning(false) and sendEndOfPass may come from the
//   side-scanner thread that runs the passage; they never wait for the reader thread.
// - The reader thread (readLoop) writes beamStates, distance, previousDistance, scanTime and the
//   recording's lines; the getters may be called from any thread.
class CmlReader : public engine::LightCurtainDevice
{
public:
    enum InitResult { InitOk = 0, InitPortNotOpen = 1, InitThreadFailed = 2, InitNoData = 3 };
    static constexpr const char* kPortSetting = "9600,8,n,1";
    static constexpr int kInQueue = 10240;
    static constexpr int kOutQueue = 4800;
    static constexpr int kConfigurationCopies = 20;
    static constexpr int kEndOfPassCopies = 30;
    static constexpr int kReadWaitMs = 20;
    static constexpr int kReadBufferSize = 4096;

    // The distance to record, or nothing to keep the last one. Called on the reader thread for every
    // read that brought bytes; it must not block.
    using DistanceProbe = std::function<std::optional<int>()>;

    CmlReader();
    ~CmlReader() override;
    CmlReader(const CmlReader&) = delete;
    CmlReader& operator=(const CmlReader&) = delete;

    // Opens the port of [CML] ComPort, sends the configuration frames and reads for the trial time:
    // InitOk, or InitPortNotOpen, InitThreadFailed, InitNoData (fewer than two beam characters).
    // The reader is stopped again afterwards.
    int initialize() override;
    // Starts the reader thread, (re)opening the port when needed; the beam states start empty.
    // False when the port cannot be opened or the thread cannot be started.
    bool startReading() override;
    // Asks the reader thread to end after its current read.
    void stopReading() override;
    // Ends the reader thread and closes the port.
    void close() override;
    // True starts the reader (startReading), false asks it to end (stopReading).
    void setRunning(bool running) override;

    // Opens basePath + "Pin.rec", which must not exist yet, for the lines of the next frames (closing
    // one still open). When the file cannot be created nothing is recorded (isRecording() tells).
    void startRecording(const QString& basePath) override;
    // False when the recording went wrong: not created, or a line or the closing not written.
    bool stopRecording() override;
    // The byte 0x04 thirty times, endOfPassGapMs apart.
    void sendEndOfPass() override;

    // Where the recorded distance comes from: the distance sensor while it reads (it runs only in
    // place of the front scanner), else the front scanner while it measures (either may be null).
    // Set before startReading; both must outlive the reader's runs.
    void setFrontScanner(engine::FrontScannerDevice* front) override;
    void setDistanceSensor(engine::DistanceSensorDevice* sensor);
    // Replaces both with a probe of one's own.
    void setDistanceProbe(DistanceProbe probe);
    void setWaits(const CmlWaits& waits) { waits_ = waits; }
    void setLinkWaits(const SerialLinkWaits& waits) { linkWaits_ = waits; }

    std::string beamStates() const;
    bool running() const { return running_; }
    bool isOpen() const;
    bool isRecording() const;
    int distance() const { return distance_; }
    int previousDistance() const { return previousDistance_; }
    double scanTime() const { return scanTime_; }
    int rayBytes() const { return rayBytes_; }
    int interval() const { return interval_; }
    int portNumber() const { return portNumber_; }
    long long framesDecoded() const { return framesDecoded_; }
    // Losses of the port while reading (no frame for silenceMs) and successful reopenings.
    int losses() const { return losses_; }
    int reconnections() const { return reconnections_; }

private:
    bool openPort();
    bool openPort(cnComm& port) const;
    // The three set-up frames, each written kConfigurationCopies times.
    void configure(cnComm& port) const;
    bool pause(int milliseconds) const;
    void joinReader();
    void updateProbe();
    void readLoop(cnComm* port, DistanceProbe probe);
    // The recording's closing and its failures; recordingMutex_ held.
    void closeRecording();
    void recordingFailed(const char* what);
    // Records a frame with the time and distance of its arrival.
    void decoded(const std::vector<std::uint8_t>& beams, double time, int distance);

    CmlWaits waits_;
    SerialLinkWaits linkWaits_;
    std::atomic<int> rayBytes_{12};
    int interval_ = 5; // kept with the settings, not used by the reader
    int portNumber_ = 0;

    // Guards port_, thread_ and probe_ against the owner and the passage thread. The reader thread
    // never takes it; port_ is replaced or deleted only after the thread has ended.
    mutable std::mutex controlMutex_;
    std::unique_ptr<cnComm> port_;
    std::thread thread_;
    DistanceProbe probe_;
    engine::FrontScannerDevice* front_ = nullptr;
    engine::DistanceSensorDevice* sensor_ = nullptr;
    std::atomic<bool> running_{false};

    std::atomic<int> distance_{0};
    std::atomic<int> previousDistance_{0};
    std::atomic<double> scanTime_{0};
    std::atomic<long long> framesDecoded_{0};
    std::atomic<int> losses_{0};
    std::atomic<int> reconnections_{0};

    mutable std::mutex stateMutex_; // guards beamStates_
    std::string beamStates_;

    mutable std::mutex recordingMutex_; // guards recording_ and recordingFailed_
    std::unique_ptr<QFile> recording_;
    bool recordingFailed_ = false;
};

} // namespace serial
