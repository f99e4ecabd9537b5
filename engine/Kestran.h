#pragma once

#include "pass/Devices.h"
#include "pass/Passage.h"
#include "pass/ProcessWaits.h"
#include "pass/ProfileConversion.h"
#include "pass/ScanProfile.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <climits>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace render {
class OffscreenRenderer;
}

namespace engine {

// The station's measurement engine: connects and starts the lane's devices, keeps the passage state of
// the live cycle and evaluates a recorded pass through ProcessPass, reporting progress texts and one
// ScanComplete per pass.
//
// A pass of the live cycle that cannot be trusted ends with DataError instead of ScanComplete: a side
// scanner or the distance source lost its link during the passage (closed, or silent past its
// limit), a recording of the pass went wrong, a side recorded no profile, or the outline is not
// physical. The offline evaluation of a recorded pass is the same as ever.
//
// Threading:
// - The device operations (SystemInit, UpdateSystemState, the background operations, StartMeasuring,
//   StopMeasuring, Shutdown) and the setters run on the user-interface thread.
// - UpdatePassage, AppendCurrentProfile, SideLinkLost and, in live operation, ProcessPass run on a
//   side scanner's acquisition thread with the passage lock held. The passage lock guards the
//   object-in histories, the record prefix, the profile lists and the results while the live cycle
//   runs; ResetPassage takes it too. Offline, ProcessPass runs on the caller's thread.
// - The vehicle-in flags, the measurement mode and the scalar settings are atomic: the scanner threads
//   read them without the lock. The waits, the sleeper and the image folder are set before the devices
//   start (they are read by whichever thread evaluates a pass).
// - Signals reach receivers on other threads queued (std::string is registered as a meta type by
//   the constructor).
class Kestran : public QObject, public Passage
{
    Q_OBJECT
public:
    // Measurement modes that select the analyses of a pass.
    enum Mode {
        ModeTruck = 0,
        ModeCar = 1,
        ModeSmallCar = 2,
        ModeBoxTrailer = 3,
        ModeFlatTrailer = 4,
        ModeStakeTrailer = 5,
        ModeBus = 6,
        ModeTractor = 7,
        ModeDumpTruck = 8,
        ModeContainerTrailer = 15,
    };

    explicit Kestran(QObject* parent = nullptr);
    // Stops the devices' threads before anything of the engine goes.
    ~Kestran() override;

    // --- devices ---
    // Hands over the devices and the passage lock the owner made for them (it must outlive the
    // engine). Call once, before SystemInit.
    void SetDevices(DeviceSet devices, std::mutex* passageLock);
    bool SystemInit();
    int UpdateSystemState();
    // The operator's background command: from the lane geometry when "HaveBK" is set, else from live
    // scans (system state 3 only). The two ways can also be asked for directly.
    bool BuildBackground();
    bool BuildBackgroundFromGeometry();
    bool BuildBackgroundFromLiveScans();
    bool ReadBackground();
    bool StartMeasuring();
    bool StopMeasuring();
    bool Shutdown();

    // --- live cycle (the Passage of the side scanners' threads, passage lock held) ---
    // Feeds the scanner's object flag into its side's history and moves the vehicle-in state;
    // returns whether a vehicle is in the gate.
    bool UpdatePassage(SideScannerDevice& scanner, int window) override;
    void AppendCurrentProfile(bool isLeft) override;
    // A side scanner whose link has gone sees nothing more: its history is emptied so that the
    // passage can end on the other side's scans, and a passage in progress has failed. Returns
    // whether a vehicle is still in the gate.
    bool SideLinkLost(SideScannerDevice& scanner) override;

    // --- processing entry and its steps ---
    bool ProcessPass() override;
    bool ReadSideFile(const QString& path);
    void FillMissingDistances();
    bool ReadPinFile(const QString& path);

    // Outline, mirrors, passenger cars.
    void TrimMirrorProfiles();
    void MarkMirrorZone(bool left);
    void MarkCarMirrorZone();
    void ComputeOutline(bool dumpTruck);
    bool RenderResultImage(bool sideView);

    // Body analyses.
    bool AnalyseSideBoards(int window);
    bool AnalyseCargoFloor();
    bool MeasureCargoLength(int rightEdge, int leftEdge);
    bool AnalyseBoxTrailer(int window);
    bool AnalyseFlatTrailer(int window, int gap);
    bool AnalyseStakeTrailer();

    // --- passage state ---
    void ResetPassage();
    void SetRecordPrefix(const QString& prefix) { recordPrefix_ = prefix; }
    void SetVehicleIn(bool in) { vehicleIn_ = in; }
    void SetVehicleWasIn(bool wasIn) { vehicleWasIn_ = wasIn; }
    void SetMeasureMode(int mode) { measureMode_ = mode; }

    // --- settings the caller may replace ---
    void SetSpeedLimit(float mmPerSecond) { speedLimit_ = mmPerSecond; }
    void SetFrontReference(int millimetres) { frontReference_ = millimetres; }
    void SetKingpinEnabled(bool enabled) { kingpinEnabled_ = enabled; }
    // Replaces the "MeasureStart " key of the INI file, which is otherwise read at every pass.
    void SetMeasureStartOverride(std::optional<int> value)
    {
        measureStartOverride_ = value.value_or(kNoOverride);
    }
    void SetWaits(const ProcessWaits& waits) { waits_ = waits; }
    void SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
    // The detection areas of the side scanners for a background from the lane geometry.
    void SetBackgroundGeometry(int leftX, int leftY, int rightX, int rightY);
    // Folder of the result images, by default the "ImageDirectory" setting (relative paths are taken
    // from the working directory). It is not created by the engine; an empty folder means that no
    // pictures are drawn. Set it before passes are processed, not while one runs.
    void SetImageDirectory(const QString& directory) { imageDirectory_ = directory; }
    QString ImageDirectory() const { return imageDirectory_; }

    // --- getters ---
    int SystemState() const { return systemState_; }
    int DeviceMask() const { return deviceMask_; }
    bool FrontReady() const { return frontReady_; }
    bool LeftReady() const { return leftReady_; }
    bool RightReady() const { return rightReady_; }
    bool DistanceSensorPresent() const { return distanceSensorPresent_; }
    // Why the last SystemInit failed, in a line for logs and tools; empty after a success.
    const QString& InitError() const { return initError_; }
    bool IsVehicleIn() const { return vehicleIn_; }
    bool VehicleWasIn() const override { return vehicleWasIn_; }
    SideScannerDevice* LeftScanner() const { return devices_.left.get(); }
    SideScannerDevice* RightScanner() const { return devices_.right.get(); }
    FrontScannerDevice* FrontScanner() const { return devices_.front.get(); }
    std::tuple<float, float, float> Dimensions() const { return {width_, height_, length_}; }
    int FrontReference() const { return frontReference_; }
    int FrontLength() const { return frontLength_; }
    QString RecordPrefix() const { return recordPrefix_; }
    int MeasureMode() const { return measureMode_; }
    float SpeedLimit() const { return speedLimit_; }
    bool KingpinEnabled() const { return kingpinEnabled_; }
    float LeftMaxSpeed() const { return leftMaxSpeed_; }
    float RightMaxSpeed() const { return rightMaxSpeed_; }
    int KingpinPosition() const { return kingpinPosition_; }
    int KingpinSpan() const { return kingpinSpan_; }
    const std::string& ImageName() const { return imageName_; }
    const ProfileList& LeftProfiles() const { return leftProfiles_; }
    const ProfileList& RightProfiles() const { return rightProfiles_; }
    ProfileList& LeftProfiles() { return leftProfiles_; }
    ProfileList& RightProfiles() { return rightProfiles_; }
    const ProfileList& LeftMirrorProfiles() const { return leftMirror_; }
    const ProfileList& RightMirrorProfiles() const { return rightMirror_; }
    long long LeftMeanEdge() const { return leftMeanEdge_; }
    long long RightMeanEdge() const { return rightMeanEdge_; }
    void SetMeanEdges(long long left, long long right)
    {
        leftMeanEdge_ = left;
        rightMeanEdge_ = right;
    }
    float PassLength() const { return passLength_; }
    int SmallestDistance() const { return smallestDistance_; }
    int LargestDistance() const { return largestDistance_; }
    int LeftResult() const { return leftResult_; }
    int RightResult() const { return rightResult_; }
    int ResultBase() const { return resultBase_; }
    int CargoBoxWidth() const { return cargoBoxWidth_; }
    int CargoBoxLength() const { return cargoBoxLength_; }
    // The geometry of each side scanner as the last recorded header (or the configuration) gave it.
    const SideGeometry& LeftGeometry() const { return leftGeometry_; }
    const SideGeometry& RightGeometry() const { return rightGeometry_; }
    // Why the last live pass failed (DataError), in a line for logs and tools; empty otherwise.
    QString PassFault() const;
    // Outline fields, for analyses run on their own (tests, tools).
    void SetDimensions(float width, float height, float length)
    {
        width_ = width;
        height_ = height;
        length_ = length;
    }

signals:
    void VehicleIn();
    void VehicleOut();
    void ScanComplete(int length, int width, int height, int leftfender, int rightfender, int cargoboxwidth,
                      int cargoboxlength, std::string imagename);
    void Processing(QString info);
    // A live pass that cannot be trusted (see the class comment); the Processing text before it says
    // why.
    void DataError();
    void FileReadFailed();
    void VehicleSpeedIsOverSpeed();
    // A device problem the window shows in a message box with this title (the light curtain's
    // start-up results); SystemInit goes on.
    void DeviceWarning(QString title, QString text);

private:
    void wait(int milliseconds);
    int measureStart() const;
    void resetResults();
    bool updateVehicleIn();
    // The device that gives the scans their distance: the distance sensor when it runs, else the
    // front scanner.
    const DeviceLink* distanceSource() const;
    // Marks the passage in progress as failed; the first reason stands. Passage lock.
    void failPassage(const QString& operatorText, const QString& reason);
    // The live pass's own checks at its falling edge and after its evaluation; false after a
    // DataError.
    bool failedPassEnds();
    std::optional<std::pair<QString, QString>> outlineProblem() const;
    bool failInit(const QString& error);
    bool startSideScanner(SideScannerDevice& scanner, bool left);
    void startLightCurtain();
    // Stops the acquisition threads of the scanners and the distance sensor (they call into the engine).
    void stopDeviceThreads();

    // Devices and their state (user-interface thread).
    DeviceSet devices_;
    std::mutex* passageLock_ = nullptr;
    int systemState_ = 1;
    int deviceMask_ = 0;
    bool distanceSensorPresent_ = false;
    bool leftReady_ = false;
    bool rightReady_ = false;
    bool frontReady_ = false;
    QString initError_;

    // Live and offline state.
    QString recordPrefix_;
    std::atomic<int> measureMode_ = 0;
    std::atomic<bool> vehicleIn_ = false;
    std::atomic<bool> vehicleWasIn_ = false;
    std::deque<bool> leftObjectIn_;
    std::deque<bool> rightObjectIn_;
    // The passage in progress was opened by the live cycle; its failure, if any (operator's text and
    // reason), and the link losses of the sides and the distance source at its rising edge. Passage
    // lock.
    bool livePassage_ = false;
    std::optional<std::pair<QString, QString>> passFault_;
    int leftLosses_ = 0, rightLosses_ = 0, sourceLosses_ = 0;
    mutable std::mutex faultMutex_;
    QString lastPassFault_; // faultMutex_

    // Pass data read from the recorded files.
    ProfileList leftProfiles_;
    ProfileList rightProfiles_;
    ProfileList leftMirror_;
    ProfileList rightMirror_;
    float leftMaxSpeed_ = 0;
    float rightMaxSpeed_ = 0;
    // Sum of the profile edges while a file is read, then their mean. Wide, so that a damaged file
    // cannot overflow the sum.
    long long leftMeanEdge_ = 0;
    long long rightMeanEdge_ = 0;
    int smallestDistance_ = 25000;
    int largestDistance_ = 0;
    float passLength_ = 0;
    int speedReferenceIndex_ = 0;
    SideGeometry leftGeometry_;
    SideGeometry rightGeometry_;
    BeamWorkspace workspace_;

    // Settings.
    std::atomic<float> speedLimit_ = 1389;
    int mirrorHeight_ = 1000;
    int mirrorBand_ = 600;
    int distanceSensorReference_ = 20000;
    std::atomic<int> frontReference_ = 20000;
    int carWindowLength_ = 320;
    int leftX_ = 6000, leftY_ = 4500, rightX_ = 6000, rightY_ = 4500;
    std::atomic<bool> kingpinEnabled_ = false;
    static constexpr int kNoOverride = INT_MIN;
    std::atomic<int> measureStartOverride_ = kNoOverride;

    // Results.
    float width_ = 0, height_ = 0, length_ = 0;
    int frontLength_ = 0;
    int leftResult_ = 0, rightResult_ = 0, resultBase_ = 0;
    int cargoBoxWidth_ = 0, cargoBoxLength_ = 0;
    int kingpinPosition_ = 0, kingpinSpan_ = 0;
    int kingpinThreshold_ = 70, kingpinBlockedThreshold_ = 85;
    std::string imageName_;
    QString imageDirectory_;
    // Used only on the thread running ProcessPass, one pass at a time.
    std::unique_ptr<render::OffscreenRenderer> imageRenderer_;

    ProcessWaits waits_;
    Sleeper sleeper_;
};

} // namespace engine
