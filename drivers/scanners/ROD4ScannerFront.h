#pragma once

#include "drivers/frontsensors/RSL430Socket.h"
#include "drivers/frontsensors/SickLMSSensor.h"
#include "drivers/rod4/ScanTelegram.h"
#include "drivers/scanners/RecordingFile.h"
#include "drivers/scanners/Rod4Acquisition.h"
#include "drivers/scanners/ScannerLink.h"
#include "drivers/scanners/ScannerWaits.h"
#include "pass/Devices.h"
#include "pass/DistanceTrack.h"
#include "pass/ProcessWaits.h"
#include "pass/ReconnectBackoff.h"
#include "pass/ScanClock.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace scanners {

// The gate's front scanner: it measures the distance from the front of the gate to the vehicle and
// publishes it while a pass is measured; the side scanners stamp each of their scans with it. The
// sensor behind it is chosen by [LidarType] Front: 0 a ROD4 scanner driven here (own acquisition
// thread, Rod4Acquisition: ASCII polar telegrams, or binary ones with [Connection] FrontProtocol
// "BINARY"), 2 a SICK LMS511, 3 an RSL 430. For the two latter kinds this class
// creates the sensor object (drivers/frontsensors) and feeds its distances through SickLMSScanning,
// keeping the same states; connecting them always succeeds, an unreachable sensor only stays silent.
// Every distance measured is kept with the time its scan was taken (engine::DistanceTrack, the
// sensors' scan counters through engine::ScanClock), so that a side scan gets the distance of its own
// moment (distanceAt). A SICK or RSL 430 sensor that delivers nothing for linkSilenceMs is lost: its
// connection (the SICK's TCP connection, the RSL 430's socket) is made again with the back-off of the
// ROD4 links until distances come again.
//
// Threading contract:
// - The user-interface thread calls the set-up, connection, background and state operations; the
//   engine calls startRecording, stopRecording and stopMeasuring from the side-scanner thread that
//   sees a passage edge. Set-up happens while the acquisition is stopped.
// - The ROD4 acquisition thread is the only writer of distance (SickLMSScanning, on the
//   user-interface thread, for the other kinds); state and distance are single values the side
//   threads read without a lock; the distance track has its own lock.
// - modelMutex_ guards the window and the background between the thread (object test, recording
//   header) and the caller.
// - Signals are emitted from the acquisition thread (queued to receivers elsewhere) or, for the SICK
//   and RSL kinds, from the user-interface thread.
// - The SICK and RSL 430 sensor objects live in the thread that calls connectScanner (the
//   user-interface thread), which must run an event loop: their sockets deliver there, and
//   SickLMSScanning, the only writer of distance for those kinds, runs there, as does the watchdog of
//   their links (a timer of this object).
class ROD4ScannerFront : public QObject, public engine::FrontScannerDevice
{
    Q_OBJECT
public:
    static constexpr int kLidarRod4 = 0;
    static constexpr int kLidarSick = 2;
    static constexpr int kLidarRsl430 = 3;
    // Readings nearer than this are glitches; the previous distance stands.
    static constexpr int kShortestDistance = 180;

    // Opens (truncating) the debug log `debugLogPath` and reads the sensor kind and its address.
    explicit ROD4ScannerFront(QObject* parent = nullptr,
                              const QString& debugLogPath = QStringLiteral("FrontDebuginfo.txt"));
    ~ROD4ScannerFront() override;

    void setWaits(const ScannerWaits& waits)
    {
        waits_ = waits;
        acquisition_.setWaits(waits);
    }
    void setSleeper(engine::Sleeper sleeper)
    {
        sleeper_ = sleeper;
        acquisition_.setSleeper(std::move(sleeper));
    }

    // --- engine::FrontScannerDevice ---
    bool connectScanner() override;
    void disconnectScanner() override;
    void setStartBeam(int beam) override;
    void setEndBeam(int beam) override;
    void setRotation(int rotation) override;
    bool buildBackgroundFromGeometry(int x, int y) override;
    void setIdleDistance(int millimetres) override;
    void setEngine(engine::Passage* engine) override { engine_ = engine; }
    // Starts the ROD4 acquisition thread (state 3); refused without an open link and with a beam
    // window outside the beam tables. For the SICK kind starts the sensor; for the RSL 430, which
    // sends unasked, succeeds when the sensor exists.
    bool startAcquisition() override;
    void stopAcquisition() override;
    void startMeasuring() override { state_ = engine::kStateMeasuring; }
    void stopMeasuring() override { state_ = engine::kStateNotMeasuring; }
    void startRecording(const QString& basePath) override;
    bool stopRecording() override { return recording_.finish(); }
    int state() const override { return state_; }
    int distance() const override { return distance_; }
    int distanceAt(double time) const override;
    bool linkUp() const override;
    int linkLosses() const override;
    // Only the ROD4 kind looks its beams up in the beam tables.
    bool usesBeamWindow() const override { return lidarType_ == kLidarRod4; }

    int lidarType() const { return lidarType_; }
    bool connected() const { return connected_; }
    // Successful reopenings of the sensor's link after a loss.
    int reconnections() const;
    int frontHeight() const { return frontHeight_; }
    int filterCount() const { return filterCount_; }
    int idleDistance() const { return idleDistance_; }
    int startBeam() const;
    int endBeam() const;
    int beamCount() const;
    int rotation() const;
    std::vector<int> background() const;
    // Scans received: ROD4 telegrams, or distances from the SICK or RSL 430 sensor (which number
    // nothing here, so none count as missed).
    ScanCounters counters() const;
    pacpus::SickLMSSensor* sickSensor() const { return sickSensor_.get(); }
    RSL430Socket* rslSensor() const { return rslSensor_.get(); }
    // The acquisition thread's result: 0 after a clean stop; -1 "M-", -2 "DS", -3 "CS", -8 "M+"
    // failed; empty while it runs or before it ran.
    std::optional<int> acquisitionResult() const { return acquisition_.result(); }

    // The object test of one scan: with enough object beams the distance becomes the smallest
    // horizontal distance among them. Writes a line to the debug log when there is no background.
    bool detectObject(Leuze::ROD4::ScanTelegram& telegram, int minCount);
    // Everything the acquisition thread does with one scan taken at `scanTime` (sys::Now).
    void processScan(Leuze::ROD4::ScanTelegram& telegram, double scanTime);
    // One ASCII polar telegram text, taken now.
    void processTelegram(const std::string& text);

public slots:
    // A distance from the SICK or RSL 430 sensor.
    void SickLMSScanning(int dist);
    void RSLSettingError(int code);

signals:
    void Scanning(int distance);
    void Waiting();
    void SettingError(int code);

private:
    void wait(int milliseconds) const;
    void logLine(const QString& text);
    // The SICK and RSL 430 kinds: a sensor silent past its limit is lost and its link made again.
    void watchSensor();
    void reopenSensor();
    // The object test against the background; logs a missing background.
    std::optional<int> findObject(Leuze::ROD4::ScanTelegram& telegram, int minCount);

    std::atomic<int> state_{engine::kStateIdle};
    Rod4Acquisition acquisition_;
    std::unique_ptr<pacpus::SickLMSSensor> sickSensor_;
    std::unique_ptr<RSL430Socket> rslSensor_;
    int lidarType_ = kLidarRod4;
    QString address_;
    int port_ = 0;
    QString localAddress_; // where the RSL 430 sends to: V1.0/LocalIP
    engine::Passage* engine_ = nullptr;
    std::atomic<bool> connected_{false};

    mutable std::mutex modelMutex_;
    std::vector<int> background_; // empty: none
    int startBeam_ = 265;
    int endBeam_ = 510;
    int beamCount_ = 245;
    int rotation_ = 0;
    std::optional<std::pair<int, int>> acquisitionWindow_;

    std::atomic<int> distance_{0};
    int previousDistance_ = 0;
    double scanTime_ = 0;
    engine::DistanceTrack track_;
    int frontHeight_ = 3200;
    int filterCount_ = 3;
    std::atomic<int> idleDistance_{21000};

    std::mutex logMutex_;
    std::FILE* debugLog_ = nullptr;
    RecordingFile recording_;

    Leuze::ROD4::ScanTelegram telegram_;
    std::vector<std::uint16_t> ranges_;
    std::string line_;
    // The SICK and RSL 430 kinds (user-interface thread; the atomics are read by the side threads).
    ScanCounter sensorCounter_;
    engine::ScanClock sensorClock_;
    QTimer* sensorWatchdog_;
    double lastSensorReadingAt_ = 0;
    double nextSensorAttemptAt_ = 0;
    engine::ReconnectBackoff sensorBackoff_;
    std::atomic<bool> sensorUp_{true};
    std::atomic<int> sensorLosses_{0};
    std::atomic<int> sensorReconnections_{0};

    ScannerWaits waits_;
    engine::Sleeper sleeper_;
};

} // namespace scanners
