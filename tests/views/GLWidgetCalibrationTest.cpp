// The calibration view under Xvfb: the scanner markers where the frame puts them, the keys, the grids
// of front mode, and the repaint that runs only while the view is shown.
#include "Counting.h"
#include "Pixels.h"

#include "views/GLWidgetCalibration.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace views;
using viewtest::IsBlue;
using viewtest::IsRed;

namespace {

// The shape of the frame (1000 by 680 zoom steps): the gate to scale.
constexpr int kWidth = 735;
constexpr int kHeight = 500;

class GLWidgetCalibrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(kWidth, kHeight);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setLeftHeight(3200);
        view.setLeftOffset(-1708);
        view.setRightHeight(3000);
        view.setRightOffset(1708);
    }

    // Where a lane point lands at the view's present frame.
    QPointF at(float x, float y) const
    {
        return *ProjectToWidget(CalibrationProjection(view.frame()), {x, y, 0}, kWidth, kHeight);
    }

    // Lets the 50 ms repaint draw what the setters changed, then reads the picture.
    QImage picture()
    {
        const int before = view.paints;
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.paints > before; }, 2000));
        return view.grabFramebuffer();
    }

    // The marker found in the picture against the rectangle its scanner's values give: each edge
    // within a pixel, through the marker's middle row and column.
    void expectMarker(const QImage& image, const viewtest::PixelTest& colour, float offset, float height)
    {
        const MarkerRect r = ScannerMarker(offset, height);
        const QPointF topLeft = at(r.left, r.top);
        const QPointF bottomRight = at(r.right, r.bottom);
        const QPointF middle = (topLeft + bottomRight) / 2;
        const auto [left, right] = viewtest::RowExtent(image, int(middle.y()), colour);
        const auto [top, bottom] = viewtest::ColumnExtent(image, int(middle.x()), colour);
        EXPECT_NEAR(left, topLeft.x(), 1);
        EXPECT_NEAR(right + 1, bottomRight.x(), 1);
        EXPECT_NEAR(top, topLeft.y(), 1);
        EXPECT_NEAR(bottom + 1, bottomRight.y(), 1);
    }

    viewtest::Counting<GLWidgetCalibration> view;
};

TEST_F(GLWidgetCalibrationTest, StartsZoomedOutOnTheSideScanners)
{
    EXPECT_EQ(view.zoom(), 10);
    EXPECT_EQ(view.panX(), 0);
    EXPECT_EQ(view.panY(), 0);
    EXPECT_TRUE(view.sideMode());
}

TEST_F(GLWidgetCalibrationTest, SideMarkersAtTheirHeightAndOffsetAtZoom6)
{
    view.setZoom(6);
    const QImage image = picture();
    expectMarker(image, IsBlue, -1708, 3200);
    expectMarker(image, IsRed, 1708, 3000);
    // The left scanner is drawn left of the axis (the view looks along the lane towards the front).
    EXPECT_LT(at(-1708, 3200).x(), kWidth / 2);
}

TEST_F(GLWidgetCalibrationTest, AnEditedValueAppearsAtTheNextTick)
{
    view.setZoom(6);
    picture();
    view.setLeftOffset(-1650);
    expectMarker(picture(), IsBlue, -1650, 3200);
}

TEST_F(GLWidgetCalibrationTest, FrontMarkerAlongTheLane)
{
    view.setSideMode(false);
    view.setFrontHeight(3000);
    view.setFrontOffset(5400);
    view.setZoom(6.4f);
    view.setPanX(2700);
    const QImage image = picture();
    expectMarker(image, IsBlue, 5400, 3000);
    EXPECT_EQ(viewtest::Count(image, IsRed), 0);
}

TEST_F(GLWidgetCalibrationTest, KeysPanAndZoomAndGoOnToTheParent)
{
    QWidget parent;
    parent.resize(kWidth, kHeight);
    view.setParent(&parent);
    view.resize(kWidth, kHeight);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    view.setFocus();
    view.setZoom(6);

    struct KeyRecorder : QObject
    {
        QList<int> keys;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                keys.append(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    } recorder;
    // What reaches the parent: the view's key events propagate after the view has handled them.
    parent.installEventFilter(&recorder);

    const QPointF before = at(-1708, 3200);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.panX(), 100);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(view.panY(), 100);
    const QImage panned = picture();
    expectMarker(panned, IsBlue, -1708, 3200);
    // 100 mm at zoom 6 is 1/60 of the width.
    EXPECT_NEAR(before.x() - at(-1708, 3200).x(), kWidth / 60.0, 0.01);

    QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_EQ(view.zoom(), 5);
    QTest::keyClick(&view, Qt::Key_Slash);
    QTest::keyClick(&view, Qt::Key_Minus);
    EXPECT_EQ(view.zoom(), 7);
    expectMarker(picture(), IsBlue, -1708, 3200);
    view.setZoom(1);
    QTest::keyClick(&view, Qt::Key_Comma);
    EXPECT_EQ(view.zoom(), 1);
    EXPECT_EQ(recorder.keys, (QList<int>{Qt::Key_Right, Qt::Key_Up, Qt::Key_Plus, Qt::Key_Slash,
                                         Qt::Key_Minus, Qt::Key_Comma}));
    view.setParent(nullptr);
}

TEST_F(GLWidgetCalibrationTest, SetZoomCentresTheView)
{
    view.setPanX(2700);
    QTest::keyClick(&view, Qt::Key_Up);
    view.setZoom(6);
    EXPECT_EQ(view.panX(), 0);
    EXPECT_EQ(view.panY(), 0);
}

TEST_F(GLWidgetCalibrationTest, FrontModeFineGridOnlyUpToZoom15)
{
    view.setSideMode(false);
    struct Case
    {
        float zoom;
        bool fine;
    };
    for (const Case c : {Case{15, true}, Case{20, false}, Case{6.4f, true}, Case{15.5f, false}}) {
        SCOPED_TRACE(c.zoom);
        view.setZoom(c.zoom);
        view.setPanX(4000);
        const QImage image = picture();
        // Between the coarse lines at 1000 and 2000 mm across and up: only the fine grid is drawn
        // there.
        const QPointF from = at(1000, 2000);
        const QPointF to = at(2000, 1000);
        const QRect inside = QRectF(from, to).toAlignedRect().adjusted(3, 3, -3, -3);
        ASSERT_GT(inside.width(), 5);
        const int dark = viewtest::Count(image, viewtest::IsDarkGreen, inside);
        const int other = viewtest::Count(
            image, [](QRgb p) { return !viewtest::IsBlack(p) && !viewtest::IsDarkGreen(p); }, inside);
        EXPECT_EQ(other, 0);
        if (c.fine) {
            EXPECT_GT(dark, inside.width()) << "no fine grid";
        } else {
            EXPECT_EQ(dark, 0) << "a fine grid";
        }
    }
}

TEST_F(GLWidgetCalibrationTest, RepaintsOnlyWhileShown)
{
    EXPECT_TRUE(view.repainting());
    picture();
    view.hide();
    EXPECT_FALSE(view.repainting());
    const int hidden = view.paints;
    QTest::qWait(300);
    EXPECT_EQ(view.paints, hidden);
    view.show();
    EXPECT_TRUE(view.repainting());
    picture();

    GLWidgetCalibration never;
    EXPECT_FALSE(never.repainting());
}

TEST_F(GLWidgetCalibrationTest, AnUnchangedPictureIsNotDrawnAgain)
{
    picture();
    const int drawn = view.paints;
    QTest::qWait(6 * GLWidgetCalibration::kRepaintMs);
    EXPECT_EQ(view.paints, drawn);
    QTest::keyClick(&view, Qt::Key_Left);
    picture();
}

TEST_F(GLWidgetCalibrationTest, TurnsNeverAndTheWheelDoesNothing)
{
    QSignalSpy x(&view, &GLWidgetCalibration::xRotationChanged);
    view.setZoom(6);
    QWheelEvent wheel(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QTest::mouseClick(&view, Qt::LeftButton, {}, {50, 50});
    EXPECT_EQ(view.zoom(), 6);
    EXPECT_EQ(x.count(), 0);
}

} // namespace
