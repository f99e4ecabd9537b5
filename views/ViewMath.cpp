/*
 * Computes the geometry of both views as plain values: angle normalisation, camera presets, the
 * point view's perspective and model view, the calibration view's orthographic frame and its keys,
 * scanner markers, and the projection of a point to widget pixels. Nothing here touches GL, so
 * these values can be checked on their own.
 */
#include "views/ViewMath.h"

#include <QVector4D>

#include <Qt>

namespace views {

int NormaliseAngle(int angle)
{
    // Whole turns added to a negative angle end in 0 ... 5759; taken from a positive one they stop at
    // 5760, never at 0.
    int rest = angle % kFullTurn;
    if (rest < 0)
        rest += kFullTurn;
    else if (rest == 0 && angle > 0)
        rest = kFullTurn;
    return rest;
}

Camera ConstructionCamera()
{
    return {{0, 3000, 8000}, {0, 0, 0}, {0, 1, 0}};
}

Camera PresetCamera(CameraPreset preset, float length, float height, bool showingStoredRecord)
{
    const QVector3D up{0, 1, 0};
    // Before any pass, the front view sits 10 mm in front of a point 1 mm above the road.
    if (preset == CameraPreset::Front && height < 1 && !showingStoredRecord)
        return {{0, 1, 10}, {0, 1, 0}, up};
    if (length < 1 || height < 1)
        return ConstructionCamera();
    const QVector3D middle{0, height / 2, 0};
    switch (preset) {
    case CameraPreset::Front:
        // For a 3640 mm pass the eye stands 4000 mm in front of the gate plane, at half the
        // height.
        return {{0, height / 2, float(length * 0.4 / 0.364)}, middle, up};
    case CameraPreset::Left:
        // For a 5000 mm pass the eye stands 4500 mm to the side, at the full height.
        return {{float(length * 0.45 / 0.5), height, 0}, middle, up};
    case CameraPreset::Top:
        // The eye looks straight down y, so the up vector must lie off that axis; -x is used here.
        return {{0, length, 0}, middle, {-1, 0, 0}};
    }
    return ConstructionCamera();
}

QMatrix4x4 PointViewProjection(int width, int height)
{
    // Keeps the aspect ratio finite while the widget has no height.
    if (height == 0)
        height = 1;
    QMatrix4x4 m;
    m.perspective(60, float(width) / float(height), 1, 90000);
    return m;
}

QMatrix4x4 PointViewModelView(const Camera& camera, int xRot, int yRot, int zRot)
{
    QMatrix4x4 m;
    m.lookAt(camera.eye, camera.center, camera.up);
    // Applied after lookAt, this moves the scene 10 mm further from the eye; the rotations that
    // follow turn it about the lane's origin.
    m.translate(0, 0, -10);
    m.rotate(xRot / 16.0f, 1, 0, 0);
    m.rotate(yRot / 16.0f, 0, 1, 0);
    m.rotate(zRot / 16.0f, 0, 0, 1);
    return m;
}

QMatrix4x4 CalibrationProjection(const CalibrationFrame& frame)
{
    QMatrix4x4 m;
    const double zoom = frame.zoom;
    // Example: zoom 10 at pan (0, 0) spans x -5000 ... 5000 and y -800 ... 6000, showing little
    // below the road.
    m.ortho(float(frame.panX - 500 * zoom), float(frame.panX + 500 * zoom), float(frame.panY - 80 * zoom),
            float(frame.panY + 600 * zoom), -1, 1);
    return m;
}

bool ApplyCalibrationKey(CalibrationFrame& frame, int key)
{
    switch (key) {
    case Qt::Key_Left:
        frame.panX -= 100;
        return true;
    case Qt::Key_Right:
        frame.panX += 100;
        return true;
    case Qt::Key_Up:
        frame.panY += 100;
        return true;
    case Qt::Key_Down:
        frame.panY -= 100;
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Comma:
        // The zoom never drops below 1 from the keys; at 1 the key still counts as handled, which
        // only costs one repaint.
        if (frame.zoom > 1)
            frame.zoom -= 1;
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Slash:
        frame.zoom += 1;
        return true;
    default:
        return false;
    }
}

MarkerRect ScannerMarker(float offset, float height)
{
    return {offset - 70, height + 104, offset + 70, height - 64};
}

std::optional<QPointF> ProjectToWidget(const QMatrix4x4& transform, const QVector3D& point, int width,
                                       int height)
{
    const QVector4D clip = transform * QVector4D(point, 1);
    // w <= 0 means the point is on or behind the camera plane, where the division would be
    // meaningless.
    if (clip.w() <= 0)
        return std::nullopt;
    const double x = clip.x() / clip.w();
    const double y = clip.y() / clip.w();
    // Converts normalised device coordinates to pixels: x -1 maps to the left edge and y 1 to the
    // top edge.
    return QPointF((x + 1) / 2 * width, (1 - y) / 2 * height);
}

} // namespace views
