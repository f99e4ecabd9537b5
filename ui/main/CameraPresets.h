#pragma once

#include <QVector3D>

// The three preset viewpoints of the 3D point view, from the extent of the last pass: its length L
// along the lane and its height H (millimetres). Plain values, so that a view and its tests use the
// same camera.
namespace ui {

struct Camera
{
    QVector3D eye;
    QVector3D centre;
    QVector3D up;

    friend bool operator==(const Camera&, const Camera&) = default;
};

// The view's camera when it is made, also used where a preset would look from its target or along its
// up direction (no pass yet).
Camera ConstructionCamera();

// Front: with H < 1 and no stored record on screen, eye (0, 1, 10) looking at (0, 1, 0); otherwise eye
// (0, H/2, L·0.4/0.364) looking at (0, H/2, 0). Up (0, 1, 0).
Camera FrontViewCamera(float length, float height, bool showingStoredRecord);
// Side ("侧"): eye (L·0.45/0.5, H, 0) looking at (0, H/2, 0), up (0, 1, 0).
Camera LeftViewCamera(float length, float height);
// Top ("俯"): eye (0, L, 0) looking at (0, H/2, 0), up (-1, 0, 0).
Camera TopViewCamera(float length, float height);

} // namespace ui
