#include "views/GLWidgetCalibration.h"

#include "views/Grids.h"
#include "views/Log.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSurfaceFormat>

namespace views {
namespace {

constexpr int kMultisamples = 4;

} // namespace

GLWidgetCalibration::GLWidgetCalibration(QWidget* parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(kMultisamples);
    setFormat(format);
    // The keys only reach a view that can take the focus.
    setFocusPolicy(Qt::StrongFocus);
    repaintTimer_.setInterval(kRepaintMs);
    connect(&repaintTimer_, &QTimer::timeout, this, &GLWidgetCalibration::tick);
}

GLWidgetCalibration::~GLWidgetCalibration() = default;

void GLWidgetCalibration::setLeftHeight(float height)
{
    leftHeight_ = height;
    changed_ = true;
}

void GLWidgetCalibration::setRightHeight(float height)
{
    rightHeight_ = height;
    changed_ = true;
}

void GLWidgetCalibration::setLeftOffset(float offset)
{
    leftOffset_ = offset;
    changed_ = true;
}

void GLWidgetCalibration::setRightOffset(float offset)
{
    rightOffset_ = offset;
    changed_ = true;
}

void GLWidgetCalibration::setFrontHeight(float height)
{
    frontHeight_ = height;
    changed_ = true;
}

void GLWidgetCalibration::setFrontOffset(float offset)
{
    frontOffset_ = offset;
    changed_ = true;
}

void GLWidgetCalibration::setSideMode(bool side)
{
    sideMode_ = side;
    changed_ = true;
}

void GLWidgetCalibration::setZoom(float zoom)
{
    frame_.zoom = zoom;
    frame_.panX = 0;
    frame_.panY = 0;
    changed_ = true;
}

void GLWidgetCalibration::setPanX(float x)
{
    frame_.panX = x;
    changed_ = true;
}

void GLWidgetCalibration::tick()
{
    // The same picture again would cost a third of a core with software GL, for nothing.
    if (changed_)
        update();
}

void GLWidgetCalibration::initializeGL()
{
    glReady_ = initializeOpenGLFunctions();
    if (!glReady_) {
        qCWarning(lcViews)
            << "the calibration view needs an OpenGL 2.1 compatibility context; it stays empty";
        return;
    }
    glClearColor(0, 0, 0, 1);
}

void GLWidgetCalibration::resizeGL(int w, int h)
{
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, GLsizei(w * ratio), GLsizei(h * ratio));
}

void GLWidgetCalibration::paintGL()
{
    changed_ = false;
    if (!glReady_)
        return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(CalibrationProjection(frame_).constData());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const float zoom = frame_.zoom;
    auto line = [this](float x1, float y1, float x2, float y2) {
        const float ends[] = {x1, y1, 0, x2, y2, 0};
        glVertexPointer(3, GL_FLOAT, 0, ends);
        glDrawArrays(GL_LINES, 0, 2);
    };
    auto lines = [this](const LineList& list) {
        glVertexPointer(3, GL_FLOAT, 0, list.data());
        glDrawArrays(GL_LINES, 0, GLsizei(list.size() / 3));
    };
    auto marker = [this](float offset, float height) {
        const MarkerRect r = ScannerMarker(offset, height);
        glRectf(r.left, r.top, r.right, r.bottom);
    };

    glEnableClientState(GL_VERTEX_ARRAY);
    if (sideMode_) {
        glColor3f(0, 1, 0);
        line(-1000 * zoom, 0, 1000 * zoom, 0);
        glColor3f(1, 0.2f, 0);
        line(0, -100 * zoom, 0, 1000 * zoom);
        glColor3f(0, 0.2f, 0);
        lines(SideFineGrid());
        glColor3f(0.8f, 0.8f, 0);
        lines(SideCoarseGrid());
        glColor3f(0, 0, 1);
        marker(leftOffset_, leftHeight_);
        glColor3f(1, 0, 0);
        marker(rightOffset_, rightHeight_);
    } else {
        glColor3f(0, 1, 0);
        line(-100 * zoom, 0, 1000 * zoom, 0);
        glColor3f(1, 0.2f, 0);
        line(0, -100 * zoom, 0, 600 * zoom);
        if (zoom <= kFineGridZoom) {
            glColor3f(0, 0.2f, 0);
            lines(FrontFineGrid());
        }
        glColor3f(0.8f, 0.8f, 0);
        lines(FrontCoarseGrid());
        glColor3f(0, 0, 1);
        marker(frontOffset_, frontHeight_);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glFlush();
}

void GLWidgetCalibration::keyPressEvent(QKeyEvent* event)
{
    if (ApplyCalibrationKey(frame_, event->key()))
        changed_ = true;
    // The page and the window see the key too (Escape closes the page).
    QOpenGLWidget::keyPressEvent(event);
}

void GLWidgetCalibration::mousePressEvent(QMouseEvent* event)
{
    lastPos_ = event->position().toPoint();
}

void GLWidgetCalibration::mouseMoveEvent(QMouseEvent* event)
{
    lastPos_ = event->position().toPoint();
}

void GLWidgetCalibration::wheelEvent(QWheelEvent*) {}

void GLWidgetCalibration::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    repaintTimer_.start();
}

void GLWidgetCalibration::hideEvent(QHideEvent* event)
{
    repaintTimer_.stop();
    QOpenGLWidget::hideEvent(event);
}

} // namespace views
