#pragma once

#include "pass/ScanProfile.h"
#include "views/PointCloud.h"
#include "views/ViewMath.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLWidget>
#include <QPoint>

class QOpenGLFunctions_2_1;

namespace views {

// The 3D point view of the measuring screen: the points of every side-scanner profile of a pass
// across the lane (x), in height (y) and along the lane (z), over a floor grid and the gate plane's
// grid. The operator turns it with the mouse (left button: about x and y, right button: about x and
// z); the window switches it between three preset viewpoints and refills it after every pass.
//
// Drawn with fixed-function GL (the application asks for a 2.1 compatibility context before it
// starts). A pass is one vertex array, uploaded once and drawn in batches, points 2 pixels wide.
//
// Threading: user-interface thread only. setProfiles copies what it needs at the call, so later
// changes of the engine's lists do not reach the view.
class GLWidget : public QOpenGLWidget
{
    Q_OBJECT
public:
    static constexpr float kPointSize = 2;
    static constexpr int kPointsPerBatch = 10000;

    explicit GLWidget(QWidget* parent = nullptr);
    ~GLWidget() override;

    // Replaces the held pass by the points of these profiles, the left ones first.
    void setProfiles(const engine::ProfileList& left, const engine::ProfileList& right);
    void clearProfiles();

    void setEye(float x, float y, float z);
    void setCenter(float x, float y, float z);
    void setUp(float x, float y, float z);
    // Sets the three rotations (truncated to whole sixteenths of a degree) without signals.
    void setRotation(float x, float y, float z);

    // The window's preset viewpoints from the last pass's length and height (mm); each resets the
    // rotation and repaints. Before any pass (or for a stored record without points) see PresetCamera.
    void showFrontView(float length, float height, bool showingStoredRecord = false);
    void showLeftView(float length, float height);
    void showTopView(float length, float height);

    int xRotation() const { return xRot_; }
    int yRotation() const { return yRot_; }
    int zRotation() const { return zRot_; }
    const Camera& camera() const { return camera_; }
    const PointCloud& pointCloud() const { return cloud_; }
    // The matrices the view draws with at its present size.
    QMatrix4x4 projection() const;
    QMatrix4x4 modelView() const;

public slots:
    // Angles in sixteenths of a degree, brought into 0 ... 5760 (NormaliseAngle). A changed angle is
    // stored, announced and drawn; the same angle again does nothing.
    void setXRotation(int angle);
    void setYRotation(int angle);
    void setZRotation(int angle);

signals:
    void xRotationChanged(int angle);
    void yRotationChanged(int angle);
    void zRotationChanged(int angle);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyPreset(CameraPreset preset, float length, float height, bool showingStoredRecord);
    // Normalises the angle; stores it and repaints when it differs. Whether it did.
    bool storeRotation(int& rotation, int angle);
    void releaseGL();

    int xRot_ = 0;
    int yRot_ = 0;
    int zRot_ = 0;
    QPoint lastPos_;
    Camera camera_ = ConstructionCamera();
    PointCloud cloud_;

    // The context's functions, while it lasts (a widget moved to another window gets a new one).
    QOpenGLFunctions_2_1* gl_ = nullptr;
    QMetaObject::Connection contextGone_;
    QOpenGLBuffer cloudBuffer_{QOpenGLBuffer::VertexBuffer};
    // Whether cloudBuffer_ holds cloud_; a new pass or a new context uploads again.
    bool cloudUploaded_ = false;
};

} // namespace views
