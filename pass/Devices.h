#pragma once

#include "pass/Passage.h"
#include "pass/ProfileConversion.h"
#include "pass/ScanProfile.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// What the engine calls on the lane's devices. The drivers implement these interfaces; whoever owns
// the engine (the main window, kestran-lane) creates the concrete devices and hands them over with
// Kestran::SetDevices, so that the engine never depends on a driver.
namespace engine {

// Device states, shared by the side and the front scanners.
inline constexpr int kStateIdle = 1;               // stopped, no acquisition thread
inline constexpr int kStateConnected = 2;          // connected (or the connection was tried)
inline constexpr int kStateAcquiring = 3;          // acquisition thread started
inline constexpr int kStateBuildingBackground = 5; // side scanners: background from live scans
inline constexpr int kStateBackgroundReady = 6;    // side scanners: background ready, waiting
inline constexpr int kStateNotMeasuring = 8;       // recordings closed after a passage
inline constexpr int kStateMeasuring = 9;

// The critical sections of the live cycle. They belong to the engine's owner, which creates them
// before the devices and hands them to the side scanners (each its own profile lock, both the
// passage lock); they must outlive the devices.
//
// Lock order: passage lock, then a scanner's own model lock, then its profile lock. A thread only
// ever takes its own side's profile lock.
struct PassageLocks
{
    std::mutex leftProfile;
    std::mutex rightProfile;
    std::mutex passage;
};

// The beam window a scanner is set to (first beam, the beam after the last one, and the rotation added
// when looking up beam angles) must stay inside the beam tables and be a window the scanner accepts
// (first < end <= 528). Empty when it does; otherwise why not, e.g. "start 300 is not below end 300".
std::optional<QString> BeamWindowProblem(int startBeam, int endBeam, int rotation);

// Whether a device's link carries its data, and how often it was lost since the device was started.
// The engine compares the losses at the two edges of a passage: a passage during which a side or the
// distance source lost its link is a failed one, whatever came back later. Read from any thread.
class DeviceLink
{
public:
    virtual ~DeviceLink() = default;
    virtual bool linkUp() const { return true; }
    virtual int linkLosses() const { return 0; }
};

// The front scanner, whatever sensor stands behind it. The side scanners read state(), distance()
// and distanceAt() from their own threads without a lock; a reader may see a value one scan late.
class FrontScannerDevice : public DeviceLink
{
public:
    virtual ~FrontScannerDevice() = default;

    virtual bool connectScanner() = 0;
    virtual void disconnectScanner() = 0;
    virtual void setStartBeam(int beam) = 0;
    virtual void setEndBeam(int beam) = 0;
    virtual void setRotation(int rotation) = 0;
    virtual bool buildBackgroundFromGeometry(int x, int y) = 0;
    // The distance published while not measuring ("Front2Start").
    virtual void setIdleDistance(int millimetres) = 0;
    virtual void setEngine(Passage* engine) = 0;
    virtual bool startAcquisition() = 0;
    virtual void stopAcquisition() = 0;
    virtual void startMeasuring() = 0;
    virtual void stopMeasuring() = 0;
    virtual void startRecording(const QString& basePath) = 0;
    // False when the recording of the pass went wrong: it could not be created, or a line or the
    // closing could not be written.
    virtual bool stopRecording() = 0;

    virtual int state() const = 0;
    virtual int distance() const = 0;
    // The distance at `time` (sys::Now), from the readings' own times: a side scan gets the distance
    // of the moment it was taken, not the last one published.
    virtual int distanceAt(double time) const { return distance(); }
    // Whether the front window ("FrontStart", "FrontEnd", "FrontRotate") is a ROD4 beam window that
    // must lie within the beam tables. A sensor that sweeps with angles of its own reads "FrontEnd"
    // its own way (the RSL 430's window end, up to 900) and is not held to them.
    virtual bool usesBeamWindow() const { return true; }
};

// The laser distance sensor that stands in for the front scanner when that cannot be connected.
class DistanceSensorDevice : public DeviceLink
{
public:
    virtual ~DistanceSensorDevice() = default;

    // Opens the port and starts the reader; false when the port cannot be opened.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The current reading while the port is open; nothing otherwise. Read from other threads.
    virtual std::optional<int> reading() const = 0;
    // The reading at `time` (sys::Now) while the port is open, from the readings' own times.
    virtual std::optional<int> readingAt(double time) const { return reading(); }
};

// The light curtain read for the kingpin.
class LightCurtainDevice
{
public:
    virtual ~LightCurtainDevice() = default;

    virtual void setFrontScanner(FrontScannerDevice* front) = 0;
    // 0 ready; 1 port cannot be opened; 2 reader thread cannot be started; 3 no data.
    virtual int initialize() = 0;
    virtual bool startReading() = 0;
    virtual void stopReading() = 0;
    virtual void close() = 0;
    virtual void startRecording(const QString& basePath) = 0;
    // False when the recording of the pass went wrong (see FrontScannerDevice::stopRecording).
    virtual bool stopRecording() = 0;
    // The end-of-pass bytes that reset the curtain's output.
    virtual void sendEndOfPass() = 0;
    virtual void setRunning(bool running) = 0;
};

// One side scanner. The engine calls the set-up, background and state operations on the
// user-interface thread; the scanner's acquisition thread calls the engine's UpdatePassage,
// AppendCurrentProfile, SideLinkLost and ProcessPass with the passage lock held, and those call back
// isLeft(), objectIn(), copyCurrentProfile(), the recording operations and stopMeasuring() on that
// same thread.
class SideScannerDevice : public DeviceLink
{
public:
    virtual ~SideScannerDevice() = default;

    virtual bool connectScanner(bool left) = 0;
    virtual void disconnectScanner() = 0;
    virtual void setStartBeam(int beam) = 0;
    virtual void setEndBeam(int beam) = 0;
    virtual void setRotation(int rotation) = 0;
    // Where the distance of each scan comes from: the distance sensor when one runs, else the front
    // scanner (either may be null).
    virtual void setDistanceSources(DistanceSensorDevice* distanceSensor, FrontScannerDevice* front) = 0;
    virtual void setEngine(Passage* engine) = 0;
    virtual bool startAcquisition() = 0;
    virtual void stopAcquisition() = 0;

    // Background: a build from live scans (only from states 3 and 6), from the lane geometry, or
    // from a background file. False when refused.
    virtual bool resetBackground() = 0;
    virtual bool buildBackgroundFromGeometry(int x, int y) = 0;
    virtual bool loadBackground(const QString& path) = 0;
    // The geometry and background of a recorded pass's header, read back by the engine.
    virtual void applyRecordedGeometry(const SideGeometry& geometry) = 0;

    virtual void startMeasuring() = 0;
    virtual void stopMeasuring() = 0;
    virtual void startRecording(const QString& basePath) = 0;
    // False when the recording of the pass went wrong (see FrontScannerDevice::stopRecording).
    virtual bool stopRecording() = 0;

    virtual int state() const = 0;
    virtual bool isLeft() const = 0;
    // Whether the last measuring scan saw an object.
    virtual bool objectIn() const = 0;
    // The current profile (points, distance, time, edge), copied under the scanner's profile lock.
    virtual void copyCurrentProfile(ScanProfile& profile) const = 0;
};

// The devices the engine drives; any of them may be missing (a station without a distance sensor or
// light curtain, a test).
struct DeviceSet
{
    std::unique_ptr<SideScannerDevice> left;
    std::unique_ptr<SideScannerDevice> right;
    std::unique_ptr<FrontScannerDevice> front;
    std::unique_ptr<DistanceSensorDevice> distanceSensor;
    std::unique_ptr<LightCurtainDevice> lightCurtain;
};

} // namespace engine
