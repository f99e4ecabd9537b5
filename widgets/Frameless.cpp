/*
 * Decides which part of a frameless window a point falls on, and drags the window by its
 * background. HitTest turns a window-relative point into a FrameHit using narrow bands along each
 * edge. FramelessMover filters the window's own mouse events and acts only on left presses that
 * HitTest calls Caption. It first asks the platform to move the window; if it can't, it keeps
 * dragging_ and grabOffset_ so that the mouse moves that follow drag the window until the button
 * is released.
 */
#include "widgets/Frameless.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace widgets {
namespace {

bool inBand(int distance)
{
    // Only distances 19, 20 and 21 count: with a width of 400, x = 380 is in the right band, but x
    // = 10 is in no band.
    return distance > kEdgeBandInner && distance < kEdgeBandOuter;
}

} // namespace

FrameHit HitTest(QPoint pos, QSize size, bool overChild)
{
    if (overChild)
        return FrameHit::Client;
    const bool left = inBand(pos.x());
    const bool right = inBand(size.width() - pos.x());
    const bool top = inBand(pos.y());
    const bool bottom = inBand(size.height() - pos.y());
    // The corners are tested before the single edges, so a point in two bands is a corner and
    // never an edge.
    if (top && left)
        return FrameHit::TopLeft;
    if (top && right)
        return FrameHit::TopRight;
    if (bottom && left)
        return FrameHit::BottomLeft;
    if (bottom && right)
        return FrameHit::BottomRight;
    if (left)
        return FrameHit::Left;
    if (right)
        return FrameHit::Right;
    if (top)
        return FrameHit::Top;
    if (bottom)
        return FrameHit::Bottom;
    return FrameHit::Caption;
}

// The window is the QObject parent, so the filter is destroyed with it.
FramelessMover::FramelessMover(QWidget* window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
}

bool FramelessMover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint pos = mouse->position().toPoint();
        // Presses over a child or on an edge band return false and reach the widget unchanged.
        if (HitTest(pos, window_->size(), window_->childAt(pos) != nullptr) != FrameHit::Caption)
            return false;
        QWindow* handle = window_->windowHandle();
        // When the platform takes over the move, the press is consumed and no manual drag state is
        // kept.
        if (handle && handle->startSystemMove())
            return true;
        dragging_ = true;
        // The cursor's offset from the frame's corner. For example, cursor (500,300) and frame
        // corner (400,250) give (100,50); a later cursor at (520,310) moves the window to
        // (420,260).
        grabOffset_ = mouse->globalPosition().toPoint() - window_->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves are taken only during a manual drag with the left button still down.
        if (!dragging_ || !(mouse->buttons() & Qt::LeftButton))
            return false;
        window_->move(mouse->globalPosition().toPoint() - grabOffset_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging_)
            return false;
        // A release is consumed only when it ends a manual drag.
        dragging_ = false;
        return true;
    default:
        return false;
    }
}

} // namespace widgets
