#pragma once

#include <QWidget>

class QLabel;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace config {
struct IntKey;
}
namespace views {
class GLWidgetCalibration;
}

namespace calibration {

class CalibrationDevices;

// The calibration page ("widget_Calibration"): the gate's mounting geometry and beam windows of the
// three scanners as 22 spin boxes, each loaded from its key of [Calibration] and written back when
// the operator has finished a value (keyboard tracking is off: Enter, a step or leaving the box, never
// the keystrokes in between), and the schematic view "widget_2D" that shows the scanners where the
// values put them. A value outside a box's range is shown clamped and stays unchanged in the file
// until the operator changes it.
//
// Threading: user-interface thread only.
class CalibrationPage : public QWidget
{
    Q_OBJECT
public:
    // The failed-write text of the status line.
    static inline const QString kWriteFailed = QStringLiteral("无法写入配置文件");

    // `devices` (may be null) takes the values that act at once; it must outlive the page.
    explicit CalibrationPage(CalibrationDevices* devices, QWidget* parent = nullptr);
    ~CalibrationPage() override;

    views::GLWidgetCalibration* view() const { return view_; }
    QSpinBox* spinBox(const QString& objectName) const;

public slots:
    // One per spin box: write the key, then move the view's marker or tell the devices where the
    // value acts at once.
    void setHeightLeft(int value);
    void setOffsetLeft(int value);
    void setLeftStart(int value);
    void setLeftEnd(int value);
    void setLeftRotate(int value);
    void setLeftY(int value);
    void setLeftX(int value);
    void setRightStart(int value);
    void setRightEnd(int value);
    void setRightRotate(int value);
    void setHeightRight(int value);
    void setOffsetRight(int value);
    void setRightY(int value);
    void setRightX(int value);
    void setHeightFront(int value);
    void setFrontX(int value);
    void setFrontY(int value);
    void setFront2Start(int value);
    void setFrontFilterNum(int value);
    void setFrontStart(int value);
    void setFrontEnd(int value);
    void setFrontRotate(int value);

    // The view's mode, zoom and pan for side calibration ("rb_SideScanner") or front calibration
    // ("rb_FrontScanner", framed by the front scanner's distance from the detection plane).
    void setSideSetting(bool checked);
    void setFrontSetting(bool checked);
    // The start button's caption follows its state.
    void StartCalibration();

signals:
    // A text for the window's status line.
    void statusText(const QString& text);

private:
    void buildForm();
    void writeKey(const config::IntKey& key, int value);

    CalibrationDevices* devices_;
    views::GLWidgetCalibration* view_ = nullptr;
    QToolButton* startButton_ = nullptr;
    QRadioButton* sideButton_ = nullptr;
    QRadioButton* frontButton_ = nullptr;
};

} // namespace calibration
