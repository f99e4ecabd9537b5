/*
 * Draws the calibration schematic and redraws it only when something in it has changed. Each
 * setter stores a value and sets changed_. The 50 ms timer runs only between showEvent and
 * hideEvent, and each tick asks for a paint only while changed_ is set. paintGL clears the flag,
 * loads the orthographic projection built from frame_, and draws the axes, the grids and the
 * scanner markers through client-side vertex arrays. Recognised keys change frame_ through
 * ApplyCalibrationKey and are then passed on to the base class.
 */
#include "views/GLWidgetCalibration.h"

#include "views/Grids.h"
#include "views/Log.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>

namespace views {
namespace {

// Samples per pixel requested for the view's surface, which smooths the thin grid lines.
constexpr int kMultisamples = 4;

} // namespace

GLWidgetCalibration::GLWidgetCalibration(QWidget* parent) : QOpenGLWidget(parent)
{
    // Starting from the application's default format leaves the sample count as the only
    // difference.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(kMultisamples);
    setFormat(format);
    // The keys only reach a view that can take the focus.
    setFocusPolicy(Qt::StrongFocus);
    // The timer is only configured here; showEvent starts it.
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
    // Resetting the pan centres the new frame: at zoom 10 the view spans x -5000 ... 5000 and y
    // -800 ... 6000 around the origin.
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
    // Without a 2.1 compatibility context the factory returns null or the functions fail to
    // initialise; in both cases gl_ stays null and every later GL step returns early.
    gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
    if (gl_ && !gl_->initializeOpenGLFunctions())
        gl_ = nullptr;
    if (!gl_) {
        qCWarning(lcViews)
            << "the calibration view needs an OpenGL 2.1 compatibility context; it stays empty";
        return;
    }
    gl_->glClearColor(0, 0, 0, 1);
}

void GLWidgetCalibration::resizeGL(int w, int h)
{
    if (!gl_)
        return;
    // The viewport is set in device pixels: a 400 x 300 widget at ratio 2 gets 800 x 600.
    const qreal ratio = devicePixelRatioF();
    gl_->glViewport(0, 0, GLsizei(w * ratio), GLsizei(h * ratio));
}

void GLWidgetCalibration::paintGL()
{
    // The flag is cleared before the null check, so even a view without GL stops the ticks from
    // requesting more paints.
    changed_ = false;
    if (!gl_)
        return;
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_->glMatrixMode(GL_PROJECTION);
    // The projection is rebuilt from frame_ at every paint, so a pan or zoom from a key shows up
    // with no other step.
    gl_->glLoadMatrixf(CalibrationProjection(frame_).constData());
    gl_->glMatrixMode(GL_MODELVIEW);
    gl_->glLoadIdentity();

    const float zoom = frame_.zoom;
    // The end points live on the stack, which works because glDrawArrays reads client arrays
    // during the call itself.
    auto line = [this](float x1, float y1, float x2, float y2) {
        const float ends[] = {x1, y1, 0, x2, y2, 0};
        gl_->glVertexPointer(3, GL_FLOAT, 0, ends);
        gl_->glDrawArrays(GL_LINES, 0, 2);
    };
    auto lines = [this](const LineList& list) {
        gl_->glVertexPointer(3, GL_FLOAT, 0, list.data());
        // Three floats per vertex; GL_LINES pairs the vertices into segments.
        gl_->glDrawArrays(GL_LINES, 0, GLsizei(list.size() / 3));
    };
    auto marker = [this](float offset, float height) {
        const MarkerRect r = ScannerMarker(offset, height);
        gl_->glRectf(r.left, r.top, r.right, r.bottom);
    };

    gl_->glEnableClientState(GL_VERTEX_ARRAY);
    if (sideMode_) {
        gl_->glColor3f(0, 1, 0);
        // The axes scale with the zoom, so they always reach past the frame: at zoom 10 the x axis
        // runs from -10000 to 10000, while the frame spans -5000 to 5000.
        line(-1000 * zoom, 0, 1000 * zoom, 0);
        gl_->glColor3f(1, 0.2f, 0);
        line(0, -100 * zoom, 0, 1000 * zoom);
        gl_->glColor3f(0, 0.2f, 0);
        lines(SideFineGrid());
        gl_->glColor3f(0.8f, 0.8f, 0);
        lines(SideCoarseGrid());
        gl_->glColor3f(0, 0, 1);
        marker(leftOffset_, leftHeight_);
        gl_->glColor3f(1, 0, 0);
        marker(rightOffset_, rightHeight_);
    } else {
        gl_->glColor3f(0, 1, 0);
        line(-100 * zoom, 0, 1000 * zoom, 0);
        gl_->glColor3f(1, 0.2f, 0);
        line(0, -100 * zoom, 0, 600 * zoom);
        // Beyond zoom 15 the 100 mm lines lie too close together to tell apart, so front mode
        // leaves them out.
        if (zoom <= kFineGridZoom) {
            gl_->glColor3f(0, 0.2f, 0);
            lines(FrontFineGrid());
        }
        gl_->glColor3f(0.8f, 0.8f, 0);
        lines(FrontCoarseGrid());
        gl_->glColor3f(0, 0, 1);
        marker(frontOffset_, frontHeight_);
    }
    gl_->glDisableClientState(GL_VERTEX_ARRAY);
    gl_->glFlush();
}

void GLWidgetCalibration::keyPressEvent(QKeyEvent* event)
{
    // A paint is requested only for a key that actually moved or zoomed the frame.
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
    // The base class handles the show before the ticks begin.
    repaintTimer_.start();
}

void GLWidgetCalibration::hideEvent(QHideEvent* event)
{
    // The timer stops before the base class hides the view, so no tick falls while the view is
    // hidden.
    repaintTimer_.stop();
    QOpenGLWidget::hideEvent(event);
}

} // namespace views
