#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLCDNumber;

// The round progress gauge of the measuring screen: a coloured arc over a dark track, a tick scale, an
// outer ring, a glass highlight, an optional threshold arc, a label and a digital read-out. Angles are
// degrees counter-clockwise from 3 o'clock; the arc runs from startAngle (the minimum) to endAngle (the
// maximum).
//
// Setters refuse what cannot be drawn and say so with errorSignal: 1 a maximum not above the minimum
// (or a minimum that is not a number), 3 a threshold not strictly inside the range, 8 a value outside
// the range (clamped), not a number, or set while the range is empty. Step counts outside 2..360 are
// ignored.
class QCircularBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold)
    Q_PROPERTY(int precision READ precision WRITE setPrecision)
    Q_PROPERTY(int steps READ steps WRITE setSteps)
    Q_PROPERTY(int startAngle READ startAngle WRITE setStartAngle)
    Q_PROPERTY(int endAngle READ endAngle WRITE setEndAngle)
    Q_PROPERTY(int digitCount READ digitCount WRITE setDigitCount)
    Q_PROPERTY(int barSize READ barSize WRITE setBarSize)
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground)
    Q_PROPERTY(QColor background READ background WRITE setBackground)
    Q_PROPERTY(bool enableThreshold READ isThresholdEnabled WRITE setThresholdEnabled)
    Q_PROPERTY(bool enableNumericIndicator READ isNumericIndicatorEnabled WRITE setNumericIndicatorEnabled)
    Q_PROPERTY(bool circularBarEnabled READ isCircularBarEnabled WRITE setCircularBarEnabled)
    Q_PROPERTY(bool coverGlassEnabled READ isCoverGlassEnabled WRITE setCoverGlassEnabled)

public:
    // Error codes of errorSignal.
    static constexpr int kMaxNotAboveMin = 1;
    static constexpr int kThresholdOutOfRange = 3;
    static constexpr int kValueOutOfRange = 8;
    static constexpr int kMostSteps = 360;

    explicit QCircularBar(QWidget* parent = nullptr);

    double value() const { return value_; }
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    double threshold() const { return threshold_; }
    int precision() const { return precision_; }
    int steps() const { return steps_; }
    int startAngle() const { return startAngle_; }
    int endAngle() const { return endAngle_; }
    int digitCount() const;
    int barSize() const { return barSize_; }
    QString label() const { return label_; }
    QColor foreground() const { return foreground_; }
    QColor background() const { return background_; }
    bool isThresholdEnabled() const { return thresholdEnabled_; }
    bool isNumericIndicatorEnabled() const { return numericIndicatorEnabled_; }
    bool isCircularBarEnabled() const { return circularBarEnabled_; }
    bool isCoverGlassEnabled() const { return coverGlassEnabled_; }
    bool autoDigits() const { return autoDigits_; }
    // The digital read-out (a child the gauge owns).
    QLCDNumber* display() const { return display_; }

    QSize sizeHint() const override { return QSize(180, 180); }

public slots:
    void setValue(double value);
    void setValue(int value);
    void setMinValue(double value);
    void setMinValue(int value);
    void setMaxValue(double value);
    void setMaxValue(int value);
    void setThreshold(double value);
    void setThreshold(int value);
    void setPrecision(int precision);
    void setLabel(QString label);
    void setSteps(int steps);
    void setStartAngle(int degrees);
    void setEndAngle(int degrees);
    void setForeground(QColor colour);
    void setBackground(QColor colour);
    void setThresholdEnabled(bool enabled);
    void setNumericIndicatorEnabled(bool enabled);
    void setCircularBarEnabled(bool enabled);
    void setCoverGlassEnabled(bool enabled);
    void setDigitCount(int n_digits);
    void setBarSize(int barSize);

signals:
    void errorSignal(int code);
    void thresholdAlarm(bool above);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setDisplayColour(const QColor& colour);
    bool rangeUsable() const;
    // The angle of a value on the scale; only with a usable range.
    double angleOf(double value) const;

    QLCDNumber* display_ = nullptr;
    int precision_ = 0;
    int steps_ = 20;
    int barSize_ = 5;
    int startAngle_ = 225;
    int endAngle_ = -45;
    QColor foreground_;
    QColor background_;
    bool thresholdEnabled_ = false;
    bool numericIndicatorEnabled_ = true;
    bool autoDigits_ = false;
    double minValue_ = 0;
    double maxValue_ = 100;
    double value_ = 0;
    QString label_;
    double threshold_ = 80;
    bool circularBarEnabled_ = true;
    bool coverGlassEnabled_ = true;
    bool reapplying_ = false;
};
