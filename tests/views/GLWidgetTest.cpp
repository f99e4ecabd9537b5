// The point view under Xvfb: its rotations and their signals, the mouse, and what it draws, checked on
// its framebuffer against the matrices it draws with.
#include "Counting.h"
#include "Pixels.h"

#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "support/TempDir.h"
#include "views/GLWidget.h"
#include "views/Grids.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace views;
using viewtest::IsBlue;

namespace {

// The view's size on the measuring screen.
constexpr int kWidth = 520;
// Used with kWidth to size the view in SetUp and in every ProjectToWidget call, so a predicted
// pixel matches the framebuffer only while the two stay equal.
constexpr int kHeight = 270;

// Each test gets a fresh view wrapped in Counting, so paints tells how many times paintGL ran
// since construction.
class GLWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(kWidth, kHeight);
        view.show();
        // Waiting for exposure gives the view a live GL surface before any test grabs its
        // framebuffer or counts paints.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // The product applied to a column vector runs modelView first, then projection: the same
    // matrices the view draws with, so ProjectToWidget can predict where a point lands.
    QMatrix4x4 transform() const { return view.projection() * view.modelView(); }

    // Runs the event loop until pending paints have happened.
    void settle() { QTest::qWait(50); }

    viewtest::Counting<GLWidget> view;
};

engine::ScanProfile Profile(int distance, std::vector<engine::ProfilePoint> points)
{
    engine::ScanProfile p;
    p.distance = distance;
    // Moved, so the caller's vector is left empty.
    p.points = std::move(points);
    return p;
}

TEST_F(GLWidgetTest, RotationsAreNormalisedAnnouncedAndDrawnOnlyWhenChanged)
{
    struct Case
    {
        void (GLWidget::*set)(int);
        int (GLWidget::*get)() const;
        void (GLWidget::*changed)(int);
        const char* name;
    };
    const Case axes[] = {
        {&GLWidget::setXRotation, &GLWidget::xRotation, &GLWidget::xRotationChanged, "x"},
        {&GLWidget::setYRotation, &GLWidget::yRotation, &GLWidget::yRotationChanged, "y"},
        {&GLWidget::setZRotation, &GLWidget::zRotation, &GLWidget::zRotationChanged, "z"},
    };
    struct Step
    {
        int angle;
        int stored;
        bool announced;
    };
    // Angles are in sixteenths of a degree, 5760 to a full turn: -16 is stored as 5760 - 16 =
    // 5744, 5760 is kept as it is, and 5761 becomes 1. Setting the value already stored, including
    // 5761 when 1 is stored, neither signals nor repaints.
    const Step steps[] = {{-16, 5744, true}, {5744, 5744, false}, {5760, 5760, true}, {5761, 1, true},
                          {1, 1, false},     {5761, 1, false},    {0, 0, true}};
    for (const Case& axis : axes) {
        SCOPED_TRACE(axis.name);
        QSignalSpy spy(&view, axis.changed);
        for (const Step& s : steps) {
            // Lets the previous step's repaint finish first, so paintsBefore counts only what this
            // step causes.
            settle();
            const int paintsBefore = view.paints;
            // The spy outlives the steps of one axis, so it is emptied before each setter call.
            spy.clear();
            (view.*axis.set)(s.angle);
            EXPECT_EQ((view.*axis.get)(), s.stored) << s.angle;
            ASSERT_EQ(spy.count(), s.announced ? 1 : 0) << s.angle;
            if (s.announced) {
                EXPECT_EQ(spy.front().front().toInt(), s.stored);
            }
            settle();
            // A repaint follows exactly when the signal was sent.
            EXPECT_EQ(view.paints > paintsBefore, s.announced) << s.angle;
        }
    }
}

TEST_F(GLWidgetTest, SetRotationTruncatesWithoutSignals)
{
    QSignalSpy x(&view, &GLWidget::xRotationChanged);
    // The floats are truncated towards zero (80.9 to 80, -16.7 to -16) and left unnormalised (-16
    // and 6000 stay as they are). Only the x signal is watched.
    view.setRotation(80.9f, -16.7f, 6000.2f);
    EXPECT_EQ(view.xRotation(), 80);
    EXPECT_EQ(view.yRotation(), -16);
    EXPECT_EQ(view.zRotation(), 6000);
    EXPECT_EQ(x.count(), 0);
}

void Drag(QWidget& w, Qt::MouseButton button, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, w.mapToGlobal(from), button, button, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    // The move reports no button of its own in button(), but carries the held one in buttons(), as
    // a real drag does.
    QMouseEvent move(QEvent::MouseMove, to, w.mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, w.mapToGlobal(to), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
}

TEST_F(GLWidgetTest, MouseDragTurnsTheView)
{
    struct Case
    {
        const char* name;
        Qt::MouseButton button;
        QPoint to;
        int x, y, z;
    };
    // Eight sixteenths of a degree per pixel.
    const Case cases[] = {
        {"left button, 10 px to the right: 5 degrees about y", Qt::LeftButton, {110, 100}, 0, 80, 0},
        {"left button, 5 px down: about x", Qt::LeftButton, {100, 105}, 40, 0, 0},
        {"left button, 2 px up: about x, backwards", Qt::LeftButton, {100, 98}, 5744, 0, 0},
        {"right button, 10 px to the right: about z", Qt::RightButton, {110, 100}, 0, 0, 80},
        {"right button, 5 px down: about x", Qt::RightButton, {100, 105}, 40, 0, 0},
        {"middle button: nothing", Qt::MiddleButton, {110, 105}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // setRotation emits no signal and restores zero, so each drag starts from the same state.
        view.setRotation(0, 0, 0);
        Drag(view, c.button, {100, 100}, c.to);
        EXPECT_EQ(view.xRotation(), c.x) << c.name;
        EXPECT_EQ(view.yRotation(), c.y) << c.name;
        EXPECT_EQ(view.zRotation(), c.z) << c.name;
    }
}

TEST_F(GLWidgetTest, PresetsResetTheRotation)
{
    view.setRotation(100, 200, 300);
    view.showTopView(9600, 3200);
    // A preset replaces the camera with the one PresetCamera builds for the same lane length and
    // height.
    EXPECT_EQ(view.camera(), PresetCamera(CameraPreset::Top, 9600, 3200, false));
    EXPECT_EQ(view.xRotation() + view.yRotation() + view.zRotation(), 0);
    view.showLeftView(9600, 3200);
    EXPECT_EQ(view.camera(), PresetCamera(CameraPreset::Left, 9600, 3200, false));
    view.showFrontView(0, 0);
    // With zero length and height, the front preset puts the eye at (0, 1, 10).
    EXPECT_EQ(view.camera().eye, QVector3D(0, 1, 10));
    view.showFrontView(0, 0, true);
    // With the third argument true, the front preset gives the construction camera instead.
    EXPECT_EQ(view.camera(), ConstructionCamera());
}

// Points close together in front of the camera, as many profiles as asked for.
engine::ProfileList Wall(int profiles)
{
    engine::ProfileList list;
    for (int i = 0; i < profiles; ++i) {
        std::vector<engine::ProfilePoint> points;
        // 111 points per profile, from y = 200 to 2400 in 20 mm steps. Each later profile is 40 mm
        // further along x and 40 mm closer in distance.
        for (int y = 200; y <= 2400; y += 20)
            points.push_back({double(-1000 + 40 * i), double(y)});
        list.push_back(Profile(10000 - 40 * i, std::move(points)));
    }
    return list;
}

TEST_F(GLWidgetTest, FiveProfilesShowOnlyTheGrids)
{
    view.showFrontView(9600, 3200);
    view.setProfiles(Wall(5), {});
    // The grab draws the current state straight away, so no wait for a repaint is needed here.
    const QImage five = view.grabFramebuffer();
    EXPECT_EQ(viewtest::Count(five, IsBlue), 0);
    // With five profiles the only colour drawn is the dark green of the grids.
    EXPECT_GT(viewtest::Count(five, viewtest::IsDarkGreen), 1000);

    view.setProfiles(Wall(6), {});
    // A sixth profile is enough to make the points appear.
    EXPECT_GT(viewtest::Count(view.grabFramebuffer(), IsBlue), 100);
    view.clearProfiles();
    EXPECT_EQ(viewtest::Count(view.grabFramebuffer(), IsBlue), 0);
}

TEST_F(GLWidgetTest, APointLandsOnThePixelItsMatricesGive)
{
    struct Case
    {
        const char* name;
        CameraPreset preset;
        int xRot, yRot, zRot;
        engine::ProfilePoint point;
    };
    const Case cases[] = {
        {"front view", CameraPreset::Front, 0, 0, 0, {1100, 2300}},
        {"top view", CameraPreset::Top, 0, 0, 0, {-900, 500}},
        {"left view turned by the operator", CameraPreset::Left, 160, 320, 48, {1250, 3100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Six profiles at one distance: the point stands in the gate plane.
        engine::ProfileList profiles(6, Profile(12000, {c.point}));
        view.setProfiles(profiles, {});
        switch (c.preset) {
        case CameraPreset::Front:
            view.showFrontView(9600, 3200);
            break;
        case CameraPreset::Left:
            view.showLeftView(9600, 3200);
            break;
        case CameraPreset::Top:
            view.showTopView(9600, 3200);
            break;
        }
        // The rotations are set after the preset, because showing a preset resets them.
        view.setXRotation(c.xRot);
        view.setYRotation(c.yRot);
        view.setZRotation(c.zRot);
        const std::optional<QPointF> at =
            ProjectToWidget(transform(), QVector3D(float(c.point.x), float(c.point.y), 0), kWidth, kHeight);
        // An empty optional ends the case, since no pixel can be checked.
        ASSERT_TRUE(at);
        const QImage image = view.grabFramebuffer();
        const QPoint pixel(int(at->x()), int(at->y()));
        ASSERT_TRUE(image.rect().contains(pixel));
        // The exact point colour at the predicted pixel, so any shift by the projection shows up
        // as a wrong colour.
        EXPECT_EQ(image.pixel(pixel), qRgb(0, 51, 255)) << pixel.x() << "," << pixel.y();
        // A point is 2 pixels wide: nothing blue 3 pixels away on either side.
        const QRect blue = viewtest::BoundingBox(image, IsBlue);
        EXPECT_LE(blue.width(), 3);
        EXPECT_LE(blue.height(), 3);
        EXPECT_TRUE(blue.contains(pixel));
    }
}

// Searches every subdirectory of the recorded passes for files ending in truth.json and returns
// the first whose kind matches. Files that fail to open are skipped. Returns nullopt when none
// match, and with several matches the first one met is returned.
std::optional<QJsonObject> TruthOf(const char* kind)
{
    QDirIterator it(QStringLiteral(KESTRAN_PASSES "/Datas"), {QStringLiteral("*truth.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject truth = QJsonDocument::fromJson(file.readAll()).object();
        if (truth["kind"].toString() == QLatin1String(kind))
            return truth;
    }
    return std::nullopt;
}

TEST_F(GLWidgetTest, ARecordedTruckSeenFromAbove)
{
    const std::optional<QJsonObject> truth = TruthOf("H11");
    ASSERT_TRUE(truth);
    testsupport::WorkingDir dir; // no station INI: the engine's defaults
    engine::Kestran kestran;
    // No waits and no image directory, so the pass is evaluated straight from the recorded files.
    kestran.SetWaits(engine::ProcessWaits::None());
    kestran.SetImageDirectory({});
    kestran.SetMeasureMode((*truth)["mode"].toInt());
    const engine::PassReport report =
        engine::EvaluatePass(kestran, QStringLiteral(KESTRAN_PASSES "/") + (*truth)["prefix"].toString());
    ASSERT_TRUE(report.scanComplete);

    // As the window does with a measured pass.
    view.clearProfiles();
    view.setProfiles(kestran.LeftProfiles(), kestran.RightProfiles());
    // Only the length and height feed the top preset; the width is left unused.
    const auto [width, height, length] = kestran.Dimensions();
    view.showTopView(length, height);
    const QImage image = view.grabFramebuffer();
    const QRect box = viewtest::BoundingBox(image, IsBlue);
    ASSERT_FALSE(box.isNull());

    // The lane runs across the screen: the truck's length is the box's width. Seen from above the
    // mirrors stand out beyond the body (the outline's width leaves them out, the points do not).
    const double truthRatio = (*truth)["length"].toDouble() / (*truth)["widthWithMirrors"].toDouble();
    const double ratio = double(box.width()) / box.height();
    std::printf("top view: box %dx%d at (%d, %d), ratio %.3f, truth %.3f\n", box.width(), box.height(),
                box.x(), box.y(), ratio, truthRatio);
    // The drawn shape must match the recorded truck's length to width with mirrors within 10 per
    // cent.
    EXPECT_NEAR(ratio, truthRatio, truthRatio * 0.1);

    // Every point drawn where the matrices put it: the box of all projected points, within the
    // point's size.
    QRectF projected;
    const PointCloud& cloud = view.pointCloud();
    for (int i = 0; i < cloud.pointCount(); ++i) {
        // The vertices are stored flat as x, y, z triples, three floats per point.
        const QVector3D p(cloud.vertices[3 * i], cloud.vertices[3 * i + 1], cloud.vertices[3 * i + 2]);
        const QPointF at = *ProjectToWidget(transform(), p, kWidth, kHeight);
        projected |= QRectF(at, QSizeF(0.001, 0.001));
    }
    // The 1.5 pixel margin allows for a point being drawn 2 pixels wide around its projected
    // position.
    EXPECT_NEAR(box.left(), projected.left(), 1.5);
    EXPECT_NEAR(box.right(), projected.right(), 1.5);
    EXPECT_NEAR(box.top(), projected.top(), 1.5);
    EXPECT_NEAR(box.bottom(), projected.bottom(), 1.5);
}

} // namespace
