// What a frameless window's background stands for, and dragging it by hand where no window manager
// moves it (Xvfb has none).
#include "widgets/Frameless.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using widgets::FrameHit;
using widgets::HitTest;

TEST(FramelessTest, HitTestBands)
{
    const QSize size(420, 288);
    struct Case
    {
        const char* name;
        QPoint pos;
        bool overChild;
        FrameHit hit;
    };
    // Right and bottom distances are measured back from the size: x 401 lies 19 from the 420 edge
    // and y 268 lies 20 from 288. A corner needs both coordinates in their bands.
    const Case cases[] = {
        {"over a child", {200, 100}, true, FrameHit::Client},
        {"over a child in an edge band", {20, 100}, true, FrameHit::Client},
        {"open background", {200, 100}, false, FrameHit::Caption},
        // The bands are 18 < d < 22 from the edge, both bounds excluded.
        {"left band", {20, 100}, false, FrameHit::Left},
        {"on the inner bound", {18, 100}, false, FrameHit::Caption},
        {"on the outer bound", {22, 100}, false, FrameHit::Caption},
        {"right band", {420 - 19, 100}, false, FrameHit::Right},
        {"top band", {200, 21}, false, FrameHit::Top},
        {"bottom band", {200, 288 - 20}, false, FrameHit::Bottom},
        {"top left corner", {19, 21}, false, FrameHit::TopLeft},
        {"top right corner", {420 - 20, 20}, false, FrameHit::TopRight},
        {"bottom left corner", {20, 288 - 20}, false, FrameHit::BottomLeft},
        {"bottom right corner", {420 - 21, 288 - 19}, false, FrameHit::BottomRight},
        {"the very edge", {0, 0}, false, FrameHit::Caption},
    };
    // SCOPED_TRACE attaches the case's name to any failure reported inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HitTest(c.pos, size, c.overChild), c.hit);
    }
}

TEST(FramelessTest, BackgroundDragMovesTheWindowAndChildrenDoNot)
{
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(300, 200);
    auto* label = new QLabel(QStringLiteral("child"), &window);
    label->setGeometry(100, 100, 80, 30);
    // The mover is never kept in a variable; the test reaches it only through mouse events sent to
    // the window.
    new widgets::FramelessMover(&window);
    window.move(100, 100);
    window.show();
    // Waiting for exposure makes the starting position the shown window's, so the later comparison
    // measures the drag alone.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();

    // The label ignores the mouse: its press reaches the window, but over a child nothing moves.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(label, QPoint(60, 40));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(window.pos(), start);

    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(50, 50));
    // Built by hand so that it carries the held left button in its buttons and a global position
    // from mapToGlobal. The move is (40, 30), from the press at (50, 50) to (90, 80).
    QMouseEvent move(QEvent::MouseMove, QPointF(90, 80), window.mapToGlobal(QPointF(90, 80)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(90, 80));
    // Gives the event loop time to apply the move before the position is read.
    QTest::qWait(50);
    EXPECT_EQ(window.pos(), start + QPoint(40, 30));
}

} // namespace
