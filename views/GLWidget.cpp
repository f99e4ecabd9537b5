/*
 * Shows a point cloud over fixed grids. setProfiles builds the cloud in memory, and the next paint
 * uploads it once into cloudBuffer_, guarded by cloudUploaded_. The camera comes from presets or
 * setters; rotations from mouse drags go through storeRotation, which normalises the angle,
 * repaints and signals a change. Painting uses fixed-function 2.1 calls through gl_: grids from
 * client arrays, then the cloud from the buffer in batches. The buffer is released when the
 * context is about to be destroyed or the widget goes.
 */
#include "views/GLWidget.h"

#include "views/Grids.h"
#include "views/Log.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>

#include <algorithm>

namespace views {

// No multisampling: the points are 2 pixels wide either way, and with software GL four samples a
// pixel cost more than twice the time of a long pass's redraw.
GLWidget::GLWidget(QWidget* parent) : QOpenGLWidget(parent)
{
    setStyleSheet(QStringLiteral(
        "border-style: outset;border-width: 2px;border-radius: 5px;border-color:rgb(0, 0, 127);"));
}

GLWidget::~GLWidget()
{
    // The context goes with the base class, after this object's members.
    disconnect(contextGone_);
    // The connection is dropped before releasing, so a context destroyed later cannot call back
    // into this object.
    releaseGL();
}

// The buffer can only be destroyed with its context current. The upload flag is reset so that a
// new context gets the cloud again.
void GLWidget::releaseGL()
{
    if (!cloudBuffer_.isCreated())
        return;
    makeCurrent();
    cloudBuffer_.destroy();
    cloudUploaded_ = false;
    doneCurrent();
}

void GLWidget::setProfiles(const engine::ProfileList& left, const engine::ProfileList& right)
{
    // Only the copy in memory changes here; the upload waits for paintGL, where a context is
    // current.
    cloud_ = BuildPointCloud(left, right);
    cloudUploaded_ = false;
}

void GLWidget::clearProfiles()
{
    cloud_ = PointCloud{};
    cloudUploaded_ = false;
}

void GLWidget::setEye(float x, float y, float z)
{
    camera_.eye = {x, y, z};
}

void GLWidget::setCenter(float x, float y, float z)
{
    camera_.center = {x, y, z};
}

void GLWidget::setUp(float x, float y, float z)
{
    camera_.up = {x, y, z};
}

void GLWidget::setRotation(float x, float y, float z)
{
    // Floats are truncated to ints and stored directly, bypassing normalisation and the change
    // signals.
    xRot_ = int(x);
    yRot_ = int(y);
    zRot_ = int(z);
}

void GLWidget::applyPreset(CameraPreset preset, float length, float height, bool showingStoredRecord)
{
    // A preset resets all three rotations to zero and queues a repaint, so no earlier drag is left
    // on top of the new camera.
    camera_ = PresetCamera(preset, length, height, showingStoredRecord);
    setRotation(0, 0, 0);
    update();
}

void GLWidget::showFrontView(float length, float height, bool showingStoredRecord)
{
    applyPreset(CameraPreset::Front, length, height, showingStoredRecord);
}

void GLWidget::showLeftView(float length, float height)
{
    // The left and top views always pass false for the stored-record flag.
    applyPreset(CameraPreset::Left, length, height, false);
}

void GLWidget::showTopView(float length, float height)
{
    applyPreset(CameraPreset::Top, length, height, false);
}

QMatrix4x4 GLWidget::projection() const
{
    // Recomputed from the current widget size at each paint.
    return PointViewProjection(width(), height());
}

QMatrix4x4 GLWidget::modelView() const
{
    return PointViewModelView(camera_, xRot_, yRot_, zRot_);
}

bool GLWidget::storeRotation(int& rotation, int angle)
{
    // When the angle equals the current one after normalisation, the result is false, so the
    // callers emit nothing and no repaint is queued.
    angle = NormaliseAngle(angle);
    if (angle == rotation)
        return false;
    rotation = angle;
    update();
    return true;
}

void GLWidget::setXRotation(int angle)
{
    if (storeRotation(xRot_, angle))
        emit xRotationChanged(xRot_);
}

void GLWidget::setYRotation(int angle)
{
    if (storeRotation(yRot_, angle))
        emit yRotationChanged(yRot_);
}

void GLWidget::setZRotation(int angle)
{
    if (storeRotation(zRot_, angle))
        emit zRotationChanged(zRot_);
}

void GLWidget::initializeGL()
{
    // The factory returns null when the context cannot supply 2.1 functions, and the functions
    // must also initialise. In either failure gl_ stays null and every resize and paint returns
    // early.
    gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
    if (gl_ && !gl_->initializeOpenGLFunctions())
        gl_ = nullptr;
    if (!gl_) {
        qCWarning(lcViews) << "the point view needs an OpenGL 2.1 compatibility context; it stays empty";
        return;
    }
    // A widget moved to another window gets a new context; the pass is uploaded again there.
    disconnect(contextGone_);
    // Only the current context's destruction reaches releaseGL, because the earlier connection was
    // dropped first.
    contextGone_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GLWidget::releaseGL);
    gl_->glClearColor(0, 0, 0, 1);
    gl_->glShadeModel(GL_FLAT);
    // Point size and flat shading are set once per context, not per paint.
    gl_->glPointSize(kPointSize);
}

void GLWidget::resizeGL(int w, int h)
{
    if (h == 0)
        h = 1;
    if (!gl_)
        return;
    const qreal ratio = devicePixelRatioF();
    // The viewport is in device pixels; for example, a width of 800 at ratio 1.5 gives 1200.
    gl_->glViewport(0, 0, GLsizei(w * ratio), GLsizei(h * ratio));
}

void GLWidget::paintGL()
{
    if (!gl_)
        return;
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_->glMatrixMode(GL_PROJECTION);
    // QMatrix4x4 stores its data column-major, which is the layout glLoadMatrixf expects.
    gl_->glLoadMatrixf(projection().constData());
    gl_->glMatrixMode(GL_MODELVIEW);
    gl_->glLoadMatrixf(modelView().constData());

    gl_->glEnableClientState(GL_VERTEX_ARRAY);
    auto drawLines = [this](const LineList& lines) {
        gl_->glVertexPointer(3, GL_FLOAT, 0, lines.data());
        // Line lists are flat float triples, so the vertex count is size / 3; 12 floats make 4
        // vertices, or 2 lines.
        gl_->glDrawArrays(GL_LINES, 0, GLsizei(lines.size() / 3));
    };
    gl_->glColor3f(0, 0.2f, 0);
    drawLines(FloorGrid());
    drawLines(GateFineGrid());
    gl_->glColor3f(0.8f, 0.8f, 0);
    drawLines(GateCoarseGrid());

    if (cloud_.drawn() && cloud_.pointCount() > 0) {
        // A failed create is logged and drawing is skipped; creation is tried again at the next
        // paint.
        if (!cloudBuffer_.isCreated() && !cloudBuffer_.create())
            qCWarning(lcViews) << "no vertex buffer for the point view";
        if (cloudBuffer_.isCreated() && cloudBuffer_.bind()) {
            if (!cloudUploaded_) {
                // The size is in bytes: 3000 floats, or 1000 points, allocate 12000 bytes.
                cloudBuffer_.allocate(cloud_.vertices.data(), int(cloud_.vertices.size() * sizeof(float)));
                cloudUploaded_ = true;
            }
            gl_->glColor3f(0, 0.2f, 1);
            // With a buffer bound, the null pointer means offset 0 into the buffer, not client
            // memory.
            gl_->glVertexPointer(3, GL_FLOAT, 0, nullptr);
            // Software GL sorts a whole batch into its tiles before drawing any of it; a long pass
            // in one batch costs three times what it costs in batches it can draw while it sorts
            // the next.
            const int points = cloud_.pointCount();
            // With points equal to 2.5 × kPointsPerBatch, the draws cover kPointsPerBatch,
            // kPointsPerBatch and the last half batch.
            for (int first = 0; first < points; first += kPointsPerBatch) {
                gl_->glDrawArrays(GL_POINTS, first, std::min(kPointsPerBatch, points - first));
                gl_->glFlush();
            }
            // The buffer is unbound so that the next paint's grid pointers refer to client memory
            // again.
            cloudBuffer_.release();
        }
    }
    gl_->glDisableClientState(GL_VERTEX_ARRAY);
    gl_->glFlush();
}

void GLWidget::mousePressEvent(QMouseEvent* event)
{
    // Records the start point that the move handler measures drag deltas from.
    lastPos_ = event->position().toPoint();
}

void GLWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int dx = pos.x() - lastPos_.x();
    const int dy = pos.y() - lastPos_.y();
    // Each pixel of drag adds 8 to the angle; a left drag turns about X and Y, a right drag about
    // X and Z. For example, dy = 3 adds 24 to the X rotation.
    if (event->buttons() & Qt::LeftButton) {
        setXRotation(xRot_ + 8 * dy);
        setYRotation(yRot_ + 8 * dx);
    } else if (event->buttons() & Qt::RightButton) {
        setXRotation(xRot_ + 8 * dy);
        setZRotation(zRot_ + 8 * dx);
    }
    // Updated on every move, so each delta covers only the last event and not the whole drag.
    lastPos_ = pos;
}

} // namespace views
