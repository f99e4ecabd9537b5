/*
 * Passes the calibration values that act at once to the engine and the side scanners. Offsets go
 * straight to the matching scanner, if there is one. Detection-area values are cached here, and
 * after each change all four go to the engine together.
 */
#include "ui/calibration/CalibrationDevices.h"

#include "config/Keys.h"
#include "config/ProfileIni.h"
#include "drivers/scanners/ROD4Scanner.h"
#include "engine/Kestran.h"

namespace calibration {

namespace keys = config::keys::engine;

// The cache starts from the profile file, so the first single change sends the file's other three
// values with it.
LaneCalibrationDevices::LaneCalibrationDevices(engine::Kestran& engine, scanners::ROD4Scanner* left,
                                               scanners::ROD4Scanner* right)
    : engine_(engine), left_(left), right_(right),
      // The engine's own reads at its construction.
      leftX_(config::ProfileInt(keys::LeftX)), leftY_(config::ProfileInt(keys::LeftY)),
      rightX_(config::ProfileInt(keys::RightX)), rightY_(config::ProfileInt(keys::RightY))
{
}

void LaneCalibrationDevices::setLeftOffset(int millimetres)
{
    // With no scanner on a side, the offset change is dropped without notice.
    if (left_)
        left_->setOffset(millimetres);
}

void LaneCalibrationDevices::setRightOffset(int millimetres)
{
    if (right_)
        right_->setOffset(millimetres);
}

void LaneCalibrationDevices::setLeftX(int millimetres)
{
    leftX_ = millimetres;
    // Each setter changes one cached value, then resends all four, e.g. setLeftX(5000) sends 5000
    // with the cached LeftY, RightX and RightY.
    applyAreas();
}

void LaneCalibrationDevices::setLeftY(int millimetres)
{
    leftY_ = millimetres;
    applyAreas();
}

void LaneCalibrationDevices::setRightX(int millimetres)
{
    rightX_ = millimetres;
    applyAreas();
}

void LaneCalibrationDevices::setRightY(int millimetres)
{
    rightY_ = millimetres;
    applyAreas();
}

void LaneCalibrationDevices::applyAreas()
{
    engine_.SetBackgroundGeometry(leftX_, leftY_, rightX_, rightY_);
}

} // namespace calibration
