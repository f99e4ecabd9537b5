#pragma once

#include "drivers/rod4/ScanTelegram.h"
#include "drivers/scanners/ObjectTests.h"
#include "drivers/scanners/RecordingFile.h"
#include "drivers/scanners/Rod4Acquisition.h"
#include "drivers/scanners/ScannerLink.h"
#include "drivers/scanners/ScannerWaits.h"
#include "pass/Devices.h"
#include "pass/ProcessWaits.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scanners {

// One of the two side laser scanners of the gate. It connects to its ROD4 scanner, runs one
// acquisition thread (Rod4Acquisition: ASCII or binary scans, each with the time it was taken, a lost
// link opened again) that hands it every scan, keeps the background model of the empty lane and
// decides with it whether a vehicle is in view; while the station measures, its thread runs the
// measuring step of the live cycle (detect the object, rebuild the current profile with the distance
// of the scan's own time, move the engine's passage state, record the scan).
//
// Threading contract:
// - The user-interface thread calls everything public except the acquisition thread's own steps
//   (processTelegram, processScan); the engine calls the SideScannerDevice operations from the thread a
//   passage edge happens on (startRecording, stopRecording, stopMeasuring, copyCurrentProfile,
//   applyRecordedGeometry). Set-up (connectScanner, the beam setters, setLocks, setDistanceSources,
//   setEngine, setWaits) happens while the acquisition is stopped.
// - modelMutex_ guards the scanner's model: window, offset, height, rotation, background and the
//   background build. The acquisition thread holds it while it tests a scan, never while it waits
//   for the passage lock.
// - The profile lock (the owner's, one per side) guards currentProfile_ between the measuring step
//   (writer) and the engine's AppendCurrentProfile (reader, same thread).
// - The passage lock (the owner's, shared by both sides) is held by the measuring step while it
//   updates the engine's passage, appends the profile, writes the scan line and, when the vehicle
//   has left, runs the engine's evaluation.
// - state, running, distance and objectIn are single values written by one thread and read by
//   others; a reader may see the previous scan's value.
// - Signals are emitted from the acquisition thread (Scanning, Waiting, BackgroundOK after a live
//   build) or from the caller (BackgroundOK after a geometry build); receivers on other threads get
//   them queued.
class ROD4Scanner : public QObject, public engine::SideScannerDevice
{
    Q_OBJECT
public:
    // Scans summed for a background from live scans: ten seconds at 25 scans per second.
    static constexpr int kBackgroundSeconds = 10;
    static constexpr int kScansPerSecond = 25;

    explicit ROD4Scanner(bool isLeft, QObject* parent = nullptr);
    ~ROD4Scanner() override;

    // The owner's critical sections: this side's profile lock and the passage lock both sides share.
    // Without them the scanner tests scans but leaves the engine alone.
    void setLocks(std::mutex* profileLock, std::mutex* passageLock);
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

    // --- engine::SideScannerDevice ---
    // Reads the link, geometry and threshold settings and opens the link. The state becomes 2
    // whether or not the link opened.
    bool connectScanner(bool left) override;
    // Sends "M-" when the link is open, waits, and closes and deletes the link and protocols. Stops
    // the acquisition first if it still runs.
    void disconnectScanner() override;
    void setStartBeam(int beam) override;
    void setEndBeam(int beam) override;
    void setRotation(int rotation) override;
    void setDistanceSources(engine::DistanceSensorDevice* distanceSensor,
                            engine::FrontScannerDevice* front) override;
    void setEngine(engine::Passage* engine) override { engine_ = engine; }
    // Starts the acquisition thread (state 3). Refused without an open link and with a beam window
    // outside the beam tables.
    bool startAcquisition() override;
    // Stops the thread after its current telegram and waits for it (state 1).
    void stopAcquisition() override;

    bool resetBackground() override;
    bool buildBackgroundFromGeometry(int x, int y) override;
    bool loadBackground(const QString& path) override;
    void applyRecordedGeometry(const engine::SideGeometry& geometry) override;
    bool saveBackground();

    void startMeasuring() override { state_ = engine::kStateMeasuring; }
    void stopMeasuring() override { state_ = engine::kStateNotMeasuring; }
    void startRecording(const QString& basePath) override;
    bool stopRecording() override { return recording_.finish(); }

    int state() const override { return state_; }
    bool isLeft() const override { return isLeft_; }
    bool objectIn() const override { return objectIn_; }
    void copyCurrentProfile(engine::ScanProfile& profile) const override;
    bool linkUp() const override { return acquisition_.linkUp(); }
    int linkLosses() const override { return acquisition_.losses(); }

    // The calibration page's lateral offset, taken at once.
    void setOffset(int offset);

    // --- what the scanner knows ---
    bool connected() const { return acquisition_.connected(); }
    bool cartesian() const { return connected() && acquisition_.protocol() == Rod4Protocol::AsciiCartesian; }
    bool hasBinaryProtocol() const { return connected() && acquisition_.protocol() == Rod4Protocol::Binary; }
    bool isSerialLink() const { return acquisition_.settings().serial(); }
    int startBeam() const;
    int endBeam() const;
    int beamCount() const;
    int rotation() const;
    int offset() const;
    int height() const;
    int measureStart() const { return measureStart_; }
    bool backgroundReady() const;
    std::vector<int> background() const;
    int distance() const { return distance_; }
    double scanTime() const { return scanTime_; }
    bool engineFlag() const { return engineFlag_; }
    ScanCounters counters() const { return acquisition_.counters(); }
    // Successful reopenings of the link after a loss.
    int reconnections() const { return acquisition_.reconnections(); }
    // The acquisition thread's result: 0 after a clean stop, -1 when a command failed; empty while
    // it runs or before it ran.
    std::optional<int> acquisitionResult() const { return acquisition_.result(); }

    // --- the acquisition thread's steps (public so that tests can feed literal scans) ---
    // Marks the beams of an object; false without a background ready.
    bool detectObject(Leuze::ROD4::ScanTelegram& telegram, int minCount);
    // One scan of a background build from live scans (seconds * 25 scans); true when complete.
    bool accumulateBackground(const Leuze::ROD4::ScanTelegram& telegram, int seconds);
    // Everything the thread does with one scan taken at `scanTime` (sys::Now).
    void processScan(Leuze::ROD4::ScanTelegram& telegram, double scanTime);
    // One telegram text in the protocol's ASCII form, taken now.
    void processTelegram(const std::string& text);

signals:
    void Scanning(int distance);
    void Waiting();
    void BackgroundOK();

private:
    void wait(int milliseconds) const;
    void linkLost();
    void measuringStep(Leuze::ROD4::ScanTelegram& telegram);
    bool detectLocked(Leuze::ROD4::ScanTelegram& telegram, int minCount);
    // A background that arrived with a window of its own: the acquisition must be sending that window.
    bool acceptsWindow(int startBeam, int endBeam, const char* what) const;
    void setBeamWindow(int startBeam, int endBeam);
    // States 1 and 2 have no thread reading scans: a background arriving there leaves the state.
    void backgroundReadyNow();
    SideView view() const;

    std::mutex* profileLock_ = nullptr;
    std::mutex* passageLock_ = nullptr;
    mutable std::mutex ownProfileLock_; // when no owner's lock is given

    std::atomic<int> state_{engine::kStateIdle};
    Rod4Acquisition acquisition_;
    bool isLeft_;

    engine::Passage* engine_ = nullptr;
    engine::DistanceSensorDevice* distanceSensor_ = nullptr;
    engine::FrontScannerDevice* frontScanner_ = nullptr;

    mutable std::mutex modelMutex_;
    int startBeam_ = 265;
    int endBeam_ = 500;
    int beamCount_ = 235;
    int rotation_ = 0;
    int offset_ = 0;
    int height_ = 0;
    std::vector<int> background_; // empty: none
    bool backgroundReady_ = false;
    int backgroundFrames_ = 0;
    engine::BeamWorkspace workspace_;
    // The window "CS" configured on the scanner while the acquisition runs.
    std::optional<std::pair<int, int>> acquisitionWindow_;

    int measureStart_ = 0;
    std::atomic<int> distance_{0};
    int previousDistance_ = 0; // acquisition thread
    std::atomic<double> scanTime_{0};
    std::atomic<bool> objectIn_{false};
    std::atomic<bool> engineFlag_{false};
    engine::ScanProfile currentProfile_; // guarded by the profile lock
    RecordingFile recording_;

    // The acquisition thread's working data.
    Leuze::ROD4::ScanTelegram telegram_;
    std::vector<std::uint16_t> ranges_;
    std::string line_;

    ScannerWaits waits_;
    engine::Sleeper sleeper_;
};

} // namespace scanners
