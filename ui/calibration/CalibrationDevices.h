#pragma once

namespace engine {
class Kestran;
}
namespace scanners {
class ROD4Scanner;
}

namespace calibration {

// What the calibration page changes at once besides the INI file: the side scanners' lateral
// offsets (their acquisition threads read the value with the next scan) and the detection areas the
// engine hands the side scanners when it computes a background from the lane geometry. Everything
// else the page edits reaches the devices when they are next started, which reads the file again.
//
// Threading: called on the user-interface thread.
class CalibrationDevices
{
public:
    virtual ~CalibrationDevices() = default;

    virtual void setLeftOffset(int millimetres) = 0;
    virtual void setRightOffset(int millimetres) = 0;
    virtual void setLeftX(int millimetres) = 0;
    virtual void setLeftY(int millimetres) = 0;
    virtual void setRightX(int millimetres) = 0;
    virtual void setRightY(int millimetres) = 0;
};

// The station's: the engine and its two side scanners (either scanner may be null).
class LaneCalibrationDevices : public CalibrationDevices
{
public:
    // The engine must exist; its detection areas are taken as it read them at its construction.
    LaneCalibrationDevices(engine::Kestran& engine, scanners::ROD4Scanner* left,
                           scanners::ROD4Scanner* right);

    void setLeftOffset(int millimetres) override;
    void setRightOffset(int millimetres) override;
    void setLeftX(int millimetres) override;
    void setLeftY(int millimetres) override;
    void setRightX(int millimetres) override;
    void setRightY(int millimetres) override;

private:
    void applyAreas();

    engine::Kestran& engine_;
    scanners::ROD4Scanner* left_;
    scanners::ROD4Scanner* right_;
    // The engine sets its four detection-area values together and does not give them out: these
    // hold what it holds, so that a change of one leaves the other three as they were.
    int leftX_, leftY_, rightX_, rightY_;
};

} // namespace calibration
