// The views' geometry: angle normalisation, preset cameras, the calibration view's frame, keys and
// markers.
#include "views/ViewMath.h"

#include <gtest/gtest.h>

#include <climits>

using namespace views;

namespace {

TEST(ViewMathTest, AnglesAreBroughtIntoOneTurnWithAFullTurnKept)
{
    struct Case
    {
        int angle;
        int expected;
    };
    const Case cases[] = {
        {0, 0},        {-16, 5744},   {5760, 5760}, // a full turn stays a full turn
        {5761, 1},     {-5760, 0},                  // adding a turn to a negative angle reaches 0, not 5760
        {-5761, 5759}, {11520, 5760}, {11521, 1},   {INT_MAX, 127}, {INT_MIN, 5632},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseAngle(c.angle), c.expected) << c.angle;
}

TEST(ViewMathTest, PresetCameras)
{
    const Camera construction{{0, 3000, 8000}, {0, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(ConstructionCamera(), construction);
    struct Case
    {
        const char* name;
        CameraPreset preset;
        float length, height;
        bool stored;
        Camera expected;
    };
    const Case cases[] = {
        {"front of a truck",
         CameraPreset::Front,
         9600,
         3200,
         false,
         {{0, 1600, float(9600 * 0.4 / 0.364)}, {0, 1600, 0}, {0, 1, 0}}},
        {"left of a truck",
         CameraPreset::Left,
         9600,
         3200,
         false,
         {{8640, 3200, 0}, {0, 1600, 0}, {0, 1, 0}}},
        {"top of a truck", CameraPreset::Top, 9600, 3200, false, {{0, 9600, 0}, {0, 1600, 0}, {-1, 0, 0}}},
        // The first front view of the day looks along the road from just in front of the gate.
        {"front before any pass", CameraPreset::Front, 0, 0, false, {{0, 1, 10}, {0, 1, 0}, {0, 1, 0}}},
        // Eye and centre would coincide, or the view would look along its up direction.
        {"top before any pass", CameraPreset::Top, 0, 0, false, construction},
        {"left before any pass", CameraPreset::Left, 0, 0, false, construction},
        {"front of a stored record without points", CameraPreset::Front, 0, 0, true, construction},
        {"left without a height", CameraPreset::Left, 9600, 0, false, construction},
        {"front without a length", CameraPreset::Front, 0, 3200, false, construction},
        // An engine without left profiles reports a length of -30000.
        {"top with the empty pass's length", CameraPreset::Top, -30000, 3200, false, construction},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetCamera(c.preset, c.length, c.height, c.stored), c.expected) << c.name;
}

TEST(ViewMathTest, PointViewMatricesPutTheLookedAtPointInTheMiddle)
{
    const Camera camera = PresetCamera(CameraPreset::Front, 9600, 3200, false);
    const QMatrix4x4 transform = PointViewProjection(520, 270) * PointViewModelView(camera, 0, 0, 0);
    // The model view steps back 10 mm behind the camera's centre line, which stays on the axis.
    const std::optional<QPointF> centre = ProjectToWidget(transform, {0, 1600, 0}, 520, 270);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x(), 260, 0.01);
    EXPECT_NEAR(centre->y(), 135, 0.01);
    // Higher is further up the screen; facing the vehicle, its left side (+x) is on the right.
    EXPECT_LT(ProjectToWidget(transform, {0, 2600, 0}, 520, 270)->y(), 135);
    EXPECT_GT(ProjectToWidget(transform, {1000, 1600, 0}, 520, 270)->x(), 260);
    // Behind the eye there is nothing to see.
    EXPECT_FALSE(ProjectToWidget(transform, {0, 1600, 20000}, 520, 270));
}

TEST(ViewMathTest, PointViewHeightZeroCountsAsOne)
{
    EXPECT_EQ(PointViewProjection(520, 0), PointViewProjection(520, 1));
}

TEST(ViewMathTest, CalibrationFrameSpansFromItsPanAndZoom)
{
    // Zoom 6 around (0, 0): x -3000 ... 3000, y -480 ... 3600.
    const QMatrix4x4 side = CalibrationProjection({6, 0, 0});
    const QPointF topLeft = *ProjectToWidget(side, {-3000, 3600, 0}, 1000, 680);
    const QPointF bottomRight = *ProjectToWidget(side, {3000, -480, 0}, 1000, 680);
    EXPECT_NEAR(topLeft.x(), 0, 1e-3);
    EXPECT_NEAR(topLeft.y(), 0, 1e-3);
    EXPECT_NEAR(bottomRight.x(), 1000, 1e-3);
    EXPECT_NEAR(bottomRight.y(), 680, 1e-3);
    // Front calibration with Front2Start 21000: zoom 22, pan 10500 covers -500 ... 21500.
    const QMatrix4x4 front = CalibrationProjection({22, 10500, 0});
    EXPECT_NEAR(ProjectToWidget(front, {-500, 0, 0}, 1000, 680)->x(), 0, 1e-3);
    EXPECT_NEAR(ProjectToWidget(front, {21500, 0, 0}, 1000, 680)->x(), 1000, 1e-3);
}

TEST(ViewMathTest, CalibrationKeys)
{
    struct Case
    {
        const char* name;
        CalibrationFrame before;
        int key;
        bool handled;
        CalibrationFrame after;
    };
    const Case cases[] = {
        {"left pans left", {10, 0, 0}, Qt::Key_Left, true, {10, -100, 0}},
        {"right pans right", {10, 0, 0}, Qt::Key_Right, true, {10, 100, 0}},
        {"up raises the centre", {10, 0, 0}, Qt::Key_Up, true, {10, 0, 100}},
        {"down lowers it", {10, 0, 0}, Qt::Key_Down, true, {10, 0, -100}},
        {"plus zooms in", {10, 5, 5}, Qt::Key_Plus, true, {9, 5, 5}},
        {"comma zooms in", {10, 0, 0}, Qt::Key_Comma, true, {9, 0, 0}},
        {"plus stops at 1", {1, 0, 0}, Qt::Key_Plus, true, {1, 0, 0}},
        {"plus from just above 1 goes below it", {1.5f, 0, 0}, Qt::Key_Plus, true, {0.5f, 0, 0}},
        {"minus zooms out", {10, 0, 0}, Qt::Key_Minus, true, {11, 0, 0}},
        {"slash zooms out", {10, 0, 0}, Qt::Key_Slash, true, {11, 0, 0}},
        {"other keys do nothing", {10, 0, 0}, Qt::Key_A, false, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        CalibrationFrame frame = c.before;
        EXPECT_EQ(ApplyCalibrationKey(frame, c.key), c.handled) << c.name;
        EXPECT_EQ(frame.zoom, c.after.zoom) << c.name;
        EXPECT_EQ(frame.panX, c.after.panX) << c.name;
        EXPECT_EQ(frame.panY, c.after.panY) << c.name;
    }
}

TEST(ViewMathTest, ScannerMarkerSpansAroundOffsetAndHeight)
{
    EXPECT_EQ(ScannerMarker(-1708, 3200), (MarkerRect{-1778, 3304, -1638, 3136}));
}

} // namespace
