/*
 * A round gauge widget that maps a value linearly onto an arc between startAngle_ and endAngle_
 * and shows it on a child QLCDNumber. Each setter checks its input, reports refusals with
 * errorSignal, stores the setting and schedules a repaint; paintEvent draws everything from those
 * fields. setValue also restyles the read-out (alarm colour or foreground) and emits
 * thresholdAlarm, and changeEvent replays it so the read-out follows the enabled state. Minimum,
 * maximum and threshold are checked against each other only when set, so rangeUsable guards every
 * use of the range.
 */
#include "widgets/QCircularBar.h"

#include <QEvent>
#include <QLCDNumber>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

const QColor kAlarmColour(200, 0, 0);
// Read-out style once the value reaches the threshold.
const QString kAlarmStyle = QStringLiteral("background-color: transparent; color: rgb(200,0,0);");
// Read-out style while the gauge is disabled.
const QString kDisabledStyle = QStringLiteral("background-color: transparent; color: rgb(200,200,200);");
// QLCDNumber shows at most this many digits.
constexpr int kMostDigits = 99;

// An angle in degrees as the sixteenths QPainter::drawArc takes. Starts are taken modulo a full turn
// and spans limited to two turns, so that no setting can overflow the conversion.
int startSixteenths(double degrees)
{
    // For example, 400° gives 6400, which becomes 640 (40°); -45° stays -720, because fmod keeps
    // the sign.
    return int(std::fmod(degrees * 16, 5760.0));
}

int spanSixteenths(double degrees)
{
    // For example, 1000° gives 16000, which is clamped to 11520; the default span of -270° gives
    // -4320, which is unchanged.
    return int(std::clamp(degrees * 16, -11520.0, 11520.0));
}

// Decimal digits of the integer part; one more for zero and negative values (the sign's place).
int digitsOf(double value)
{
    int digits = value <= 0 ? 1 : 0;
    // For 123.7 the loop sees 123, 12 and 1, giving 3; for 0 it never runs, giving 1; for -5 it
    // gives 2.
    for (double x = std::trunc(std::fabs(value)); x >= 1; x = std::trunc(x / 10))
        ++digits;
    return digits;
}

} // namespace

QCircularBar::QCircularBar(QWidget* parent) : QWidget(parent)
{
    display_ = new QLCDNumber(this);
    display_->setSegmentStyle(QLCDNumber::Flat);
    display_->setStyleSheet(QStringLiteral("background-color: transparent;"));
    display_->setAccessibleName(QStringLiteral("读数"));
    setMinimumSize(80, 80);
    foreground_ = QColor(0, 166, 8, 255);
    background_ = Qt::black;
    display_->setDigitCount(5);
    label_ = QStringLiteral("Label");
    // With the default range 0..100 this is accepted and also turns the threshold on, so a new
    // gauge shows its threshold arc.
    setThreshold(80.0);
    setEnabled(true);
}

int QCircularBar::digitCount() const
{
    return display_->digitCount();
}

bool QCircularBar::rangeUsable() const
{
    // The difference must be positive and finite; min -1e308 with max 1e308 overflows to infinity
    // and is refused.
    return std::isfinite(maxValue_ - minValue_) && maxValue_ - minValue_ > 0;
}

double QCircularBar::angleOf(double value) const
{
    const double fraction = (value - minValue_) / (maxValue_ - minValue_);
    // The subtraction is done in qint64 so extreme int angles can't overflow. Defaults 225 and -45
    // over 0..100 put 50 at 225 + (-270)(0.5) = 90°, straight up.
    return startAngle_ + double(endAngle_ - qint64(startAngle_)) * fraction;
}

void QCircularBar::setDisplayColour(const QColor& colour)
{
    // Only red, green and blue are used; alpha is dropped.
    display_->setStyleSheet(QStringLiteral("background-color: transparent; color: rgb(%1,%2,%3);")
                                .arg(colour.red())
                                .arg(colour.green())
                                .arg(colour.blue()));
}

void QCircularBar::setValue(double value)
{
    // A disabled gauge ignores values: value_, the read-out and the signals stay as they were.
    if (!isEnabled())
        return;
    // A non-number, or any value while the range is unusable, leaves value_ unchanged.
    if (!std::isfinite(value) || !rangeUsable()) {
        emit errorSignal(kValueOutOfRange);
        return;
    }
    // Out-of-range values are clamped and reported; with range 0..100, 130 stores 100 and emits
    // code 8.
    if (value > maxValue_) {
        value_ = maxValue_;
        emit errorSignal(kValueOutOfRange);
    } else if (value < minValue_) {
        value_ = minValue_;
        emit errorSignal(kValueOutOfRange);
    } else {
        value_ = value;
        // The automatic digit count follows the integer part, so 1234.5 gets 4 digits.
        if (autoDigits_)
            display_->setDigitCount(std::min(digitsOf(value), kMostDigits));
        display_->display(value_);
    }
    if (thresholdEnabled_) {
        // A value equal to the threshold emits no alarm, yet the >= test below still gives the
        // read-out the alarm style.
        if (threshold_ < value_)
            emit thresholdAlarm(true);
        else if (threshold_ > value_)
            emit thresholdAlarm(false);
        if (value >= threshold_)
            display_->setStyleSheet(kAlarmStyle);
        else
            setDisplayColour(foreground_);
    } else {
        setDisplayColour(foreground_);
    }
    update();
}

void QCircularBar::setValue(int value)
{
    setValue(double(value));
}

void QCircularBar::setMinValue(double value)
{
    if (!std::isfinite(value)) {
        // Only non-numbers are refused; a minimum at or above the maximum is stored, and
        // rangeUsable then stops the arcs and setValue.
        emit errorSignal(kMaxNotAboveMin);
        return;
    }
    minValue_ = value;
    update();
}

void QCircularBar::setMinValue(int value)
{
    setMinValue(double(value));
}

void QCircularBar::setMaxValue(double value)
{
    // The negated test also refuses NaN, and min 0 with max 0 is refused.
    if (!(value > minValue_) || !std::isfinite(value)) {
        emit errorSignal(kMaxNotAboveMin);
        return;
    }
    maxValue_ = value;
    update();
}

void QCircularBar::setMaxValue(int value)
{
    setMaxValue(double(value));
}

void QCircularBar::setThreshold(double value)
{
    // The threshold must lie strictly inside the range, so 0 and 100 on 0..100 are refused. A
    // refused threshold leaves thresholdEnabled_ as it was.
    if (!(value > minValue_ && value < maxValue_)) {
        emit errorSignal(kThresholdOutOfRange);
        return;
    }
    threshold_ = value;
    thresholdEnabled_ = true;
    update();
}

void QCircularBar::setThreshold(int value)
{
    setThreshold(double(value));
}

void QCircularBar::setPrecision(int precision)
{
    precision_ = precision;
    update();
}

void QCircularBar::setLabel(QString label)
{
    label_ = std::move(label);
    update();
}

void QCircularBar::setSteps(int steps)
{
    // Counts outside 2..360 are dropped silently; because at least 2 is required, the tick
    // division in paintEvent never divides by zero.
    if (steps > 1 && steps <= kMostSteps) {
        steps_ = steps;
        update();
    }
}

void QCircularBar::setStartAngle(int degrees)
{
    startAngle_ = degrees;
    update();
}

void QCircularBar::setEndAngle(int degrees)
{
    endAngle_ = degrees;
    update();
}

void QCircularBar::setForeground(QColor colour)
{
    foreground_ = colour;
    setDisplayColour(foreground_);
    update();
}

void QCircularBar::setBackground(QColor colour)
{
    background_ = colour;
    // The read-out is recoloured with the foreground, which replaces an alarm style until the next
    // setValue.
    setDisplayColour(foreground_);
    update();
}

void QCircularBar::setThresholdEnabled(bool enabled)
{
    thresholdEnabled_ = enabled;
    update();
}

void QCircularBar::setNumericIndicatorEnabled(bool enabled)
{
    numericIndicatorEnabled_ = enabled;
    display_->setVisible(enabled);
    update();
}

void QCircularBar::setCircularBarEnabled(bool enabled)
{
    circularBarEnabled_ = enabled;
    update();
}

void QCircularBar::setCoverGlassEnabled(bool enabled)
{
    coverGlassEnabled_ = enabled;
    update();
}

void QCircularBar::setDigitCount(int n_digits)
{
    // Zero or less switches on automatic digits, which take effect at the next accepted value;
    // positive counts are capped at 99.
    if (n_digits <= 0)
        autoDigits_ = true;
    else
        display_->setDigitCount(std::min(n_digits, kMostDigits));
    update();
}

void QCircularBar::setBarSize(int barSize)
{
    barSize_ = barSize;
    update();
}

void QCircularBar::resizeEvent(QResizeEvent* event)
{
    const int w = width();
    const int h = height();
    // The read-out is centred at half the width and a third of the height: 200x150 gives (50, 50,
    // 100, 50).
    display_->setGeometry(w / 2 - w / 4, h / 2 - h / 6, w / 2, h / 3);
    QWidget::resizeEvent(event);
}

void QCircularBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // setValue restyles the read-out, a child: its events do not come back here, but a style change of
    // our own must not run setValue inside setValue.
    if (reapplying_)
        return;
    reapplying_ = true;
    // Every change event, not only enabling, reapplies the current value so the read-out's colour
    // and alarm state are restored.
    if (isEnabled()) {
        setValue(value_);
    } else {
        display_->setStyleSheet(kDisabledStyle);
        update();
    }
    reapplying_ = false;
}

void QCircularBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    // The logical square from -50 to 50 maps onto the largest centred square: a 300x200 widget
    // gets the viewport (50, 0, 200, 200).
    painter.setViewport((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setWindow(-50, -50, 100, 100);
    const bool enabled = isEnabled();
    // Computed in double, so extreme int angles can't overflow.
    const double span = double(endAngle_) - double(startAngle_);

    // Background disc.
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawEllipse(QRectF(-45, -45, 90, 90));

    // Track.
    QRadialGradient track(QPointF(0, 0), 49);
    track.setColorAt(0.7, Qt::darkGray);
    track.setColorAt(0.9, Qt::black);
    QPen pen(QBrush(track), barSize_, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    const QRectF arcRect(-40, -40, 80, 80);
    // The track covers the whole scale; the value arc is painted over it with the same pen width.
    painter.drawArc(arcRect, startSixteenths(startAngle_), spanSixteenths(span));

    // Value arc.
    if (circularBarEnabled_ && rangeUsable()) {
        QRadialGradient bar(QPointF(0, 0), 49);
        bar.setColorAt(0.7, enabled ? foreground_ : QColor(Qt::gray));
        bar.setColorAt(0.9, Qt::black);
        pen.setBrush(QBrush(bar));
        painter.setPen(pen);
        // The arc runs from the start to the value's angle; the default 50 on 0..100 spans -135°.
        painter.drawArc(arcRect, startSixteenths(startAngle_), spanSixteenths(angleOf(value_) - startAngle_));
    }

    // Scale.
    painter.setPen(QPen(background_, 1));
    painter.save();
    painter.rotate(-double(startAngle_));
    // Integer division before the conversion: (225 - -45) / 20 = 13, so the 21 ticks step 13°
    // each, clockwise from the start angle.
    const double tick = double((qint64(startAngle_) - qint64(endAngle_)) / steps_);
    for (int i = 0; i <= steps_; ++i) {
        painter.drawLine(QPointF(30, 0), QPointF(40, 0));
        painter.rotate(tick);
    }
    painter.restore();
    // An inner arc at radius 28 underlines the ticks across the same span.
    painter.drawArc(QRectF(-28, -28, 56, 56), startSixteenths(startAngle_), spanSixteenths(span));

    // Cover glass.
    if (coverGlassEnabled_) {
        // A faint translucent sheen over the dial, drawn with an invisible pen.
        QLinearGradient glass(QPointF(-15, -45), QPointF(90, 75));
        glass.setColorAt(0, QColor(255, 255, 255, 30));
        glass.setColorAt(0.3, QColor(120, 120, 120, 20));
        painter.setBrush(glass);
        painter.setPen(QPen(QColor(0, 0, 0, 0), 0));
        painter.drawEllipse(QRectF(-45, -45, 90, 90));
    }

    // Label.
    const QColor labelColour = enabled ? foreground_ : QColor(Qt::gray);
    painter.setBrush(labelColour);
    painter.setPen(labelColour);
    // The label sits in a box below the centre, above the ring's lower edge.
    painter.drawText(QRectF(-15, 20, 30, 20), Qt::AlignCenter, label_);

    // Outer ring.
    QLinearGradient ring(QPointF(-47, -47), QPointF(94, 94));
    ring.setColorAt(0, Qt::white);
    ring.setColorAt(0.3, QColor(60, 60, 60, 250));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(ring), 5));
    // A span of 390° is more than a full turn, so the ring is closed.
    painter.drawArc(QRectF(-47, -47, 94, 94), 30 * 16, 390 * 16);

    // Threshold arc.
    if (thresholdEnabled_ && rangeUsable()) {
        painter.setPen(QPen(enabled ? QColor(Qt::red) : QColor(Qt::gray), 2));
        const double at = angleOf(threshold_);
        // The arc runs from the threshold to the end angle; threshold 80 on 0..100 with the
        // default angles starts at 9° and spans -54°.
        painter.drawArc(QRectF(-42, -42, 84, 84), startSixteenths(std::trunc(at)),
                        spanSixteenths(std::trunc(endAngle_ - at)));
    }
}
