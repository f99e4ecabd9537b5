#pragma once

#include "engine/ProcessWaits.h"
#include "engine/ProfileConversion.h"
#include "engine/ScanProfile.h"

#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace sys {
class OffscreenRenderer;
}

namespace engine {

// What the engine needs of the light-curtain reader at the end of a pass.
class LightCurtainControl
{
public:
    virtual ~LightCurtainControl() = default;
    virtual void SendEndOfPass() = 0;
    virtual void SetRunning(bool running) = 0;
};

// The station's measurement engine: keeps the passage state of the live cycle and evaluates a
// recorded pass through ProcessPass, reporting progress texts and one ScanComplete per pass.
//
// Threading: in live operation ProcessPass runs on the side-scanner thread that saw the vehicle leave,
// with the passage lock held; offline it runs on the caller's thread. Signals reach receivers on
// other threads queued (std::string is registered as a meta type by the constructor).
class Kestran : public QObject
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
    ~Kestran() override;

    // --- processing entry and its steps ---
    bool ProcessPass();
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
    void SetMeasureStartOverride(std::optional<int> value) { measureStartOverride_ = value; }
    void SetWaits(const ProcessWaits& waits) { waits_ = waits; }
    void SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
    void SetLightCurtain(LightCurtainControl* lightCurtain) { lightCurtain_ = lightCurtain; }
    // Folder of the result images, by default the "ImageDirectory" setting (relative paths are taken
    // from the working directory). It is not created by the engine; an empty folder means that no
    // pictures are drawn. Set it before passes are processed, not while one runs.
    void SetImageDirectory(const QString& directory) { imageDirectory_ = directory; }
    QString ImageDirectory() const { return imageDirectory_; }

    // --- getters ---
    std::tuple<float, float, float> Dimensions() const { return {width_, height_, length_}; }
    int FrontReference() const { return frontReference_; }
    int FrontLength() const { return frontLength_; }
    QString RecordPrefix() const { return recordPrefix_; }
    int MeasureMode() const { return measureMode_; }
    float SpeedLimit() const { return speedLimit_; }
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
    void DataError();
    void FileReadFailed();
    void VehicleSpeedIsOverSpeed();

private:
    void wait(int milliseconds);
    int measureStart() const;
    void resetResults();

    // Live and offline state.
    int systemState_ = 1;
    int deviceMask_ = 0;
    QString recordPrefix_;
    int measureMode_ = 0;
    bool vehicleIn_ = false;
    bool vehicleWasIn_ = false;
    std::deque<bool> leftObjectIn_;
    std::deque<bool> rightObjectIn_;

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
    float speedLimit_ = 1389;
    int mirrorHeight_ = 1000;
    int mirrorBand_ = 600;
    int distanceSensorReference_ = 20000;
    int frontReference_ = 20000;
    int carWindowLength_ = 320;
    int leftX_ = 6000, leftY_ = 4500, rightX_ = 6000, rightY_ = 4500;
    bool kingpinEnabled_ = false;
    std::optional<int> measureStartOverride_;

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
    std::unique_ptr<sys::OffscreenRenderer> imageRenderer_;

    // Devices the engine drives at the end of a pass.
    LightCurtainControl* lightCurtain_ = nullptr;

    ProcessWaits waits_;
    Sleeper sleeper_;
};

} // namespace engine
