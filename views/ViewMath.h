#pragma once

#include <QMatrix4x4>
#include <QPointF>
#include <QVector3D>

#include <optional>

// The geometry of the two GL views as plain values: angles, cameras, projections and the scanner
// markers. The widgets draw with exactly these matrices, so a test can compute where a point of the
// lane lands on the screen.
namespace views {

// Rotations of the point view are kept in sixteenths of a degree.
inline constexpr int kFullTurn = 360 * 16;

// Brings an angle into 0 ... 5760: a negative angle gains whole turns, one above 5760 loses them;
// 5760 itself stays (it is not folded to 0).
int NormaliseAngle(int angle);

struct Camera
{
    QVector3D eye;
    QVector3D center;
    QVector3D up;

    friend bool operator==(const Camera&, const Camera&) = default;
};

// The point view's camera before any preset: from above and behind the gate.
Camera ConstructionCamera();

enum class CameraPreset { Front, Left, Top };

// The window's preset viewpoints of a measured pass, from its length and height (mm).
// - Front: eye (0, H/2, L * 0.4 / 0.364) on (0, H/2, 0); before a pass (H < 1) while no stored
//   record is shown, eye (0, 1, 10) on (0, 1, 0).
// - Left: eye (L * 0.45 / 0.5, H, 0) on (0, H/2, 0).
// - Top: eye (0, L, 0) on (0, H/2, 0), up (-1, 0, 0), so that the lane runs across the screen.
// Any other preset without a length or height (below 1 mm: no pass yet, a stored record without
// points) would put the eye on the point it looks at, or look along the up direction; it gets the
// construction camera instead.
Camera PresetCamera(CameraPreset preset, float length, float height, bool showingStoredRecord);

// Perspective with a 60 degree vertical field of view, near plane 1, far plane 90000 (mm); a height
// of 0 counts as 1.
QMatrix4x4 PointViewProjection(int width, int height);

// Look from the camera, step back 10 mm, then turn by xRot, yRot and zRot (sixteenths of a degree)
// about x, y and z in that order.
QMatrix4x4 PointViewModelView(const Camera& camera, int xRot, int yRot, int zRot);

// The calibration view's frame: how far it is zoomed out and where its centre lies (mm).
struct CalibrationFrame
{
    float zoom = 10;
    double panX = 0;
    double panY = 0;
};

// Orthographic: x from panX - 500 zoom to panX + 500 zoom, y from panY - 80 zoom to panY + 600 zoom.
QMatrix4x4 CalibrationProjection(const CalibrationFrame& frame);

// The keys the calibration view answers: arrows pan by 100 mm (Up raises the view's centre), "+" or
// "," zoom in by one step while the zoom is above 1, "-" or "/" zoom out by one. False for any other
// key, which leaves the frame alone.
bool ApplyCalibrationKey(CalibrationFrame& frame, int key);

// A scanner's marker in the calibration view: 140 mm wide around its lateral offset, from 64 mm below
// its mounting height to 104 mm above it (left, top, right, bottom in lane millimetres; y grows
// upwards, so top > bottom).
struct MarkerRect
{
    float left;
    float top;
    float right;
    float bottom;

    friend bool operator==(const MarkerRect&, const MarkerRect&) = default;
};
MarkerRect ScannerMarker(float offset, float height);

// Where a lane point lands in a widget of width x height drawn with `transform` (projection times
// model view): x from the left edge, y from the top edge, in widget pixels. Null when the point lies
// behind the camera.
std::optional<QPointF> ProjectToWidget(const QMatrix4x4& transform, const QVector3D& point, int width,
                                       int height);

} // namespace views
