#pragma once

#include "views/ViewMath.h"

#include <QOpenGLWidget>
#include <QPoint>
#include <QTimer>

class QOpenGLFunctions_2_1;

namespace views {

// The calibration page's schematic of the gate seen along the lane, to scale: the road line, the
// vertical axis, millimetre grids and a marker per scanner at its lateral offset and mounting height.
// Side mode shows the two side scanners (left blue, right red), front mode the front scanner (blue)
// at its distance from the detection plane. The arrow keys pan, "+"/"," and "-"/"/" zoom; the key
// then goes on to the parent.
//
// The setters only store; every 50 ms while the view is shown it draws what changed since the last
// picture, so an edited value appears within one tick and an untouched page costs nothing. The
// projection is computed from the frame at every paint, in the view's own context.
//
// Threading: user-interface thread only.
class GLWidgetCalibration : public QOpenGLWidget
{
    Q_OBJECT
public:
    static constexpr int kRepaintMs = 50;
    // In front mode the 100 mm grid is drawn only up to this zoom; further out it is a grey haze.
    static constexpr float kFineGridZoom = 15;

    explicit GLWidgetCalibration(QWidget* parent = nullptr);
    ~GLWidgetCalibration() override;

    // Marker positions (mm).
    void setLeftHeight(float height);
    void setRightHeight(float height);
    void setLeftOffset(float offset);
    void setRightOffset(float offset);
    void setFrontHeight(float height);
    // The front scanner's distance from the detection plane ("Front2Start").
    void setFrontOffset(float offset);
    // true: both side scanners; false: the front scanner.
    void setSideMode(bool side);
    // Sets the zoom and centres the view (pan 0, 0).
    void setZoom(float zoom);
    void setPanX(float x);

    float zoom() const { return frame_.zoom; }
    double panX() const { return frame_.panX; }
    double panY() const { return frame_.panY; }
    bool sideMode() const { return sideMode_; }
    float leftHeight() const { return leftHeight_; }
    float rightHeight() const { return rightHeight_; }
    float leftOffset() const { return leftOffset_; }
    float rightOffset() const { return rightOffset_; }
    float frontHeight() const { return frontHeight_; }
    float frontOffset() const { return frontOffset_; }
    const CalibrationFrame& frame() const { return frame_; }
    // Whether the 50 ms repaint tick runs (only while the view is shown).
    bool repainting() const { return repaintTimer_.isActive(); }

signals:
    // Declared for receivers of the point view's kind; the schematic does not turn.
    void xRotationChanged(int angle);
    void yRotationChanged(int angle);
    void zRotationChanged(int angle);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    CalibrationFrame frame_;
    bool sideMode_ = true;
    float leftOffset_ = 0;
    float rightOffset_ = 0;
    float leftHeight_ = 0;
    float rightHeight_ = 0;
    float frontHeight_ = 0;
    float frontOffset_ = 0;
    QPoint lastPos_;
    QTimer repaintTimer_;
    // Something drawn changed since the last paint.
    bool changed_ = true;
    // The context's functions, while it lasts (a widget moved to another window gets a new one).
    QOpenGLFunctions_2_1* gl_ = nullptr;
};

} // namespace views
