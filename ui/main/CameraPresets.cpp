/*
 * Builds camera presets (eye, centre, up) from a vehicle's length and height. The front, left and
 * top presets fall back to the construction camera when the result cannot show anything.
 */
#include "ui/main/CameraPresets.h"

namespace ui {
namespace {

// A camera that looks from its target, or along its up direction, shows nothing sensible.
Camera orConstruction(const Camera& camera)
{
    // E.g. TopViewCamera(0, 0) puts the eye on the centre, so the sight is zero and the
    // construction camera is returned.
    const QVector3D sight = camera.centre - camera.eye;
    if (sight.lengthSquared() < 1e-6f || QVector3D::crossProduct(sight, camera.up).lengthSquared() < 1e-6f)
        return ConstructionCamera();
    return camera;
}

} // namespace

Camera ConstructionCamera()
{
    return {QVector3D(0, 3000, 8000), QVector3D(0, 0, 0), QVector3D(0, 1, 0)};
}

Camera FrontViewCamera(float length, float height, bool showingStoredRecord)
{
    // A height below 1 without a stored record gives a fixed camera 10 units in front of the point
    // (0, 1, 0).
    if (height < 1 && !showingStoredRecord)
        return {QVector3D(0, 1, 10), QVector3D(0, 1, 0), QVector3D(0, 1, 0)};
    // The distance is length × 0.4 / 0.364 ≈ 1.099 × length, e.g. 10000 gives about 10989, at half
    // height.
    return orConstruction(
        {QVector3D(0, height / 2, length * 0.4f / 0.364f), QVector3D(0, height / 2, 0), QVector3D(0, 1, 0)});
}

Camera LeftViewCamera(float length, float height)
{
    // The eye is at 0.9 × length along x, at full height, looking down to the half-height centre.
    return orConstruction(
        {QVector3D(length * 0.45f / 0.5f, height, 0), QVector3D(0, height / 2, 0), QVector3D(0, 1, 0)});
}

Camera TopViewCamera(float length, float height)
{
    // The up vector is (−1, 0, 0) because the sight runs straight down y; an up of (0, 1, 0) would
    // be parallel to it and be rejected.
    return orConstruction({QVector3D(0, length, 0), QVector3D(0, height / 2, 0), QVector3D(-1, 0, 0)});
}

} // namespace ui
