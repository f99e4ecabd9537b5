#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

// What the login dialog and the main window, both without a frame, share: which part of the window a
// point stands for, and dragging the window by its background.
namespace widgets {

// The part of a frameless window under a point, as a window frame would report it.
enum class FrameHit { Client, Caption, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// Distances from an edge that count as that edge: strictly more than the inner and less than the outer.
inline constexpr int kEdgeBandInner = 18;
inline constexpr int kEdgeBandOuter = 22;

// `pos` is relative to the window's outer top-left corner, `size` the window's size. A point over a
// child widget is Client (the child handles it); a point in the band of an edge is that edge, in the
// bands of two edges the corner between them; any other point is Caption, so the window can be dragged
// by its background.
FrameHit HitTest(QPoint pos, QSize size, bool overChild);

// Lets a frameless top-level window be dragged by its caption (HitTest): the platform moves it when it
// can, otherwise the window follows the mouse by hand (a display without a window manager). Edges do
// nothing: the windows that use this have a fixed size. Install it on the window; it belongs to it.
class FramelessMover : public QObject
{
    Q_OBJECT
public:
    explicit FramelessMover(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    bool dragging_ = false;
    QPoint grabOffset_;
};

} // namespace widgets
