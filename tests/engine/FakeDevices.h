/*
 * Fake scanners, a distance sensor and a light curtain stand behind the engine's device
 * interfaces, so engine rules can be tested without hardware. Each fake appends the engine's calls
 * to a public `calls` list, moves an integer state the way a device would, and returns answers
 * taken from public flags that a test sets beforehand. FakeLane::devices builds the owning
 * DeviceSet and keeps raw pointers to the same objects. A test can therefore change flags and read
 * calls after the set has moved into the engine.
 */
#pragma once

// Stand-ins for the lane's devices behind the engine's device interfaces: each remembers what the
// engine asked of it and answers as the test sets it up. The real scanners are tested against the
// scanner twins (tests/scanners); these let the engine's own rules be tested one by one.
#include "pass/Devices.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace fakes {

struct FakeSide : engine::SideScannerDevice
{
    bool left = true;
    // Only decides the return value of connectScanner; the state still becomes kStateConnected
    // when this is false.
    bool connects = true;
    // When false, startAcquisition returns false and leaves currentState where it was.
    bool starts = true;
    // Returned by state(). Connect, start, stop, reset, geometry and the measuring calls change
    // it; loadBackground and the recording calls do not.
    int currentState = engine::kStateIdle;
    // What objectIn reports; tests set it before each UpdatePassage to simulate one scan with or
    // without a vehicle.
    bool object = false;
    engine::ScanProfile profile;
    // Returned by stopRecording; false lets a test make a pass's recording fail.
    bool recordingSound = true;
    // Reported by linkUp; false simulates a side that is not connected.
    bool up = true;
    // Reported by linkLosses; tests increment it to simulate a dropped link.
    int losses = 0;
    QStringList calls; // "connect", "start", "record:<prefix>", ...
    // Stays empty until the engine calls applyRecordedGeometry, so a test can tell whether
    // recorded geometry was applied.
    std::optional<engine::SideGeometry> recorded;
    int startBeam = 0, endBeam = 0, rotation = 0;
    engine::DistanceSensorDevice* distanceSensor = nullptr;
    engine::FrontScannerDevice* front = nullptr;

    explicit FakeSide(bool isLeft) : left(isLeft) {}

    bool connectScanner(bool l) override
    {
        // The bool goes through QString::arg as an integer, so the left side logs "connect:1" and
        // the right side "connect:0".
        calls << QStringLiteral("connect:%1").arg(l);
        currentState = engine::kStateConnected;
        return connects;
    }
    void disconnectScanner() override { calls << "disconnect"; }
    void setStartBeam(int beam) override { startBeam = beam; }
    void setEndBeam(int beam) override { endBeam = beam; }
    void setRotation(int r) override { rotation = r; }
    void setDistanceSources(engine::DistanceSensorDevice* ds, engine::FrontScannerDevice* f) override
    {
        distanceSensor = ds;
        front = f;
    }
    void setEngine(engine::Passage*) override {}
    bool startAcquisition() override
    {
        calls << "start";
        if (starts)
            currentState = engine::kStateAcquiring;
        return starts;
    }
    void stopAcquisition() override
    {
        calls << "stop";
        currentState = engine::kStateIdle;
    }
    bool resetBackground() override
    {
        calls << "reset";
        currentState = engine::kStateBuildingBackground;
        return true;
    }
    bool buildBackgroundFromGeometry(int x, int y) override
    {
        calls << QStringLiteral("geometry:%1,%2").arg(x).arg(y);
        currentState = engine::kStateBackgroundReady;
        return true;
    }
    bool loadBackground(const QString& path) override
    {
        // The answer depends on whether the file exists in the current working directory. The
        // state is left unchanged, unlike the geometry path.
        calls << "load:" + path;
        return QFile::exists(path);
    }
    void applyRecordedGeometry(const engine::SideGeometry& g) override { recorded = g; }
    void startMeasuring() override { currentState = engine::kStateMeasuring; }
    void stopMeasuring() override { currentState = engine::kStateNotMeasuring; }
    void startRecording(const QString& prefix) override { calls << "record:" + prefix; }
    bool stopRecording() override
    {
        calls << "stopRecording";
        return recordingSound;
    }
    int state() const override { return currentState; }
    bool isLeft() const override { return left; }
    bool objectIn() const override { return object; }
    // Hands the engine a copy of whatever profile the test has put in `profile`.
    void copyCurrentProfile(engine::ScanProfile& p) const override { p = profile; }
    bool linkUp() const override { return up; }
    int linkLosses() const override { return losses; }
};

struct FakeFront : engine::FrontScannerDevice
{
    bool connects = true;
    bool beamWindow = true;
    bool starts = true;
    int currentState = engine::kStateIdle;
    // Holds the last value passed to setIdleDistance so a test can check it.
    int idle = 0;
    bool recordingSound = true;
    bool up = true;
    int losses = 0;
    QStringList calls;

    bool connectScanner() override
    {
        calls << "connect";
        return connects;
    }
    void disconnectScanner() override { calls << "disconnect"; }
    // The beam and rotation settings are ignored by the front fake, unlike FakeSide, which stores
    // them.
    void setStartBeam(int) override {}
    void setEndBeam(int) override {}
    void setRotation(int) override {}
    bool buildBackgroundFromGeometry(int x, int y) override
    {
        calls << QStringLiteral("geometry:%1,%2").arg(x).arg(y);
        return true;
    }
    void setIdleDistance(int millimetres) override { idle = millimetres; }
    void setEngine(engine::Passage*) override {}
    bool startAcquisition() override
    {
        calls << "start";
        if (starts)
            currentState = engine::kStateAcquiring;
        return starts;
    }
    void stopAcquisition() override
    {
        calls << "stop";
        currentState = engine::kStateIdle;
    }
    void startMeasuring() override { currentState = engine::kStateMeasuring; }
    void stopMeasuring() override { currentState = engine::kStateNotMeasuring; }
    void startRecording(const QString& prefix) override { calls << "record:" + prefix; }
    bool stopRecording() override
    {
        calls << "stopRecording";
        return recordingSound;
    }
    int state() const override { return currentState; }
    // Always 0; tests that need a moving distance have to supply it another way.
    int distance() const override { return 0; }
    // Reported by usesBeamWindow, so a test can choose either front-scanner mode.
    bool usesBeamWindow() const override { return beamWindow; }
    bool linkUp() const override { return up; }
    int linkLosses() const override { return losses; }
};

struct FakeDistanceSensor : engine::DistanceSensorDevice
{
    bool opens = true;
    bool running = false;
    // Running becomes whatever `opens` says, and start returns the same value, so opens = false
    // gives a sensor that fails to start.
    bool start() override { return running = opens; }
    void stop() override { running = false; }
    // A fixed 15000 while running; nothing once stopped or if start failed.
    std::optional<int> reading() const override { return running ? std::optional<int>(15000) : std::nullopt; }
};

struct FakeLightCurtain : engine::LightCurtainDevice
{
    // Returned by initialize as is; initialize is not logged in calls.
    int initResult = 0;
    QStringList calls;
    void setFrontScanner(engine::FrontScannerDevice*) override {}
    int initialize() override { return initResult; }
    bool startReading() override
    {
        calls << "read";
        return true;
    }
    void stopReading() override { calls << "stopReading"; }
    void close() override { calls << "close"; }
    void startRecording(const QString& prefix) override { calls << "record:" + prefix; }
    bool stopRecording() override
    {
        calls << "stopRecording";
        return true;
    }
    void sendEndOfPass() override { calls << "endOfPass"; }
    // The flag is logged as "running:1" or "running:0", which is the form the light-curtain test
    // expects.
    void setRunning(bool running) override { calls << QStringLiteral("running:%1").arg(running); }
};

// The devices, handed to an engine; the pointers stay valid while the engine lives.
struct FakeLane
{
    FakeSide* left = nullptr;
    FakeSide* right = nullptr;
    FakeFront* front = nullptr;
    FakeDistanceSensor* distanceSensor = nullptr;
    FakeLightCurtain* lightCurtain = nullptr;

    // Each call creates new devices and repoints left, right and front. The distance sensor and
    // light curtain are created only when asked for; otherwise their pointers keep their earlier
    // value, which is nullptr on a fresh lane.
    engine::DeviceSet devices(bool withDistanceSensor = false, bool withLightCurtain = false)
    {
        engine::DeviceSet set;
        auto l = std::make_unique<FakeSide>(true);
        auto r = std::make_unique<FakeSide>(false);
        auto f = std::make_unique<FakeFront>();
        left = l.get();
        right = r.get();
        front = f.get();
        set.left = std::move(l);
        set.right = std::move(r);
        set.front = std::move(f);
        if (withDistanceSensor) {
            auto d = std::make_unique<FakeDistanceSensor>();
            distanceSensor = d.get();
            set.distanceSensor = std::move(d);
        }
        if (withLightCurtain) {
            auto c = std::make_unique<FakeLightCurtain>();
            lightCurtain = c.get();
            set.lightCurtain = std::move(c);
        }
        return set;
    }
};

} // namespace fakes
