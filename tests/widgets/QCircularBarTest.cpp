// The progress gauge: its construction values, the setters' contracts and what it draws.
#include "widgets/QCircularBar.h"

#include <QImage>
#include <QLCDNumber>
#include <QSignalSpy>
#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The main window's gauge, configured as the window does it.
void configureAsMainWindow(QCircularBar& gauge)
{
    gauge.setStartAngle(210);
    gauge.setEndAngle(-30);
    gauge.setBarSize(6);
    gauge.setMinValue(0);
    gauge.setMaxValue(100);
    gauge.setValue(20);
    gauge.setPrecision(1);
    gauge.setSteps(20);
    gauge.setForeground(QColor(0, 240, 0, 255));
    // Comes after setMaxValue(100), so it is checked against a maximum of 100 and refused; the
    // constructor's 80 remains, and the next line switches the threshold display off.
    gauge.setThreshold(100);
    gauge.setThresholdEnabled(false);
    gauge.setLabel(QString());
    gauge.setCircularBarEnabled(true);
    gauge.setNumericIndicatorEnabled(false);
    gauge.setCoverGlassEnabled(true);
}

TEST(QCircularBarTest, ConstructionValues)
{
    QCircularBar gauge;
    EXPECT_EQ(gauge.value(), 0);
    EXPECT_EQ(gauge.minValue(), 0);
    EXPECT_EQ(gauge.maxValue(), 100);
    // Set last by the constructor, which also switches the threshold display on.
    EXPECT_EQ(gauge.threshold(), 80);
    EXPECT_TRUE(gauge.isThresholdEnabled());
    EXPECT_EQ(gauge.precision(), 0);
    EXPECT_EQ(gauge.steps(), 20);
    EXPECT_EQ(gauge.barSize(), 5);
    EXPECT_EQ(gauge.startAngle(), 225);
    EXPECT_EQ(gauge.endAngle(), -45);
    EXPECT_EQ(gauge.foreground(), QColor(0, 166, 8, 255));
    EXPECT_EQ(gauge.background(), QColor(Qt::black));
    EXPECT_TRUE(gauge.isNumericIndicatorEnabled());
    EXPECT_FALSE(gauge.autoDigits());
    EXPECT_EQ(gauge.digitCount(), 5);
    EXPECT_EQ(gauge.label(), "Label");
    EXPECT_TRUE(gauge.isCircularBarEnabled());
    EXPECT_TRUE(gauge.isCoverGlassEnabled());
    EXPECT_EQ(gauge.minimumSize(), QSize(80, 80));
    EXPECT_TRUE(gauge.isEnabled());
    EXPECT_EQ(gauge.display()->segmentStyle(), QLCDNumber::Flat);
}

TEST(QCircularBarTest, MainWindowSettingsKeepTheConstructorsThresholdSwitchedOff)
{
    QCircularBar gauge;
    QSignalSpy errors(&gauge, &QCircularBar::errorSignal);
    configureAsMainWindow(gauge);
    // setThreshold(100) is not below the maximum: refused, 80 stays, and the next call switches it off.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toInt(), QCircularBar::kThresholdOutOfRange);
    EXPECT_EQ(gauge.threshold(), 80);
    EXPECT_FALSE(gauge.isThresholdEnabled());
    EXPECT_EQ(gauge.value(), 20);
    // With the numeric indicator disabled, the read-out is hidden within the gauge; isVisibleTo
    // checks this because the gauge itself is never shown.
    EXPECT_FALSE(gauge.display()->isVisibleTo(&gauge));
}

// One setter scenario: act runs on a fresh gauge, errors lists the errorSignal codes it must
// raise, and holds checks the state left afterwards.
struct SetterCase
{
    const char* name;
    std::function<void(QCircularBar&)> act;
    QList<int> errors; // errorSignal codes, in order
    std::function<bool(const QCircularBar&)> holds;
};

TEST(QCircularBarTest, SetterContracts)
{
    // NaN fails every comparison in C++, and infinity exceeds any finite bound; both are fed to
    // the setters below.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const SetterCase cases[] = {
        {"maximum above the minimum",
         [](auto& g) { g.setMaxValue(50); },
         {},
         [](auto& g) { return g.maxValue() == 50; }},
        {"maximum equal to the minimum",
         [](auto& g) { g.setMaxValue(0); },
         {1},
         [](auto& g) { return g.maxValue() == 100; }},
        {"maximum below the minimum",
         [](auto& g) { g.setMaxValue(-1); },
         {1},
         [](auto& g) { return g.maxValue() == 100; }},
        {"maximum not a number",
         [=](auto& g) { g.setMaxValue(nan); },
         {1},
         [](auto& g) { return g.maxValue() == 100; }},
        {"minimum without check",
         [](auto& g) { g.setMinValue(-20); },
         {},
         [](auto& g) { return g.minValue() == -20; }},
        {"minimum not a number",
         [=](auto& g) { g.setMinValue(nan); },
         {1},
         [](auto& g) { return g.minValue() == 0; }},
        {"threshold inside",
         [](auto& g) {
             // Switching off first shows that an accepted threshold turns the display back on, as
             // holds checks.
             g.setThresholdEnabled(false);
             g.setThreshold(50);
         },
         {},
         [](auto& g) { return g.threshold() == 50 && g.isThresholdEnabled(); }},
        {"threshold at the maximum",
         [](auto& g) { g.setThreshold(100); },
         {3},
         [](auto& g) { return g.threshold() == 80; }},
        {"threshold at the minimum",
         [](auto& g) { g.setThreshold(0); },
         {3},
         [](auto& g) { return g.threshold() == 80; }},
        {"threshold not a number",
         [=](auto& g) { g.setThreshold(nan); },
         {3},
         [](auto& g) { return g.threshold() == 80; }},
        {"value inside", [](auto& g) { g.setValue(42); }, {}, [](auto& g) { return g.value() == 42; }},
        // The clamped value is not shown on the read-out, which keeps what it showed.
        {"value above the maximum",
         [](auto& g) {
             // Setting 30 first gives the read-out a known number, so the check shows that the
             // clamp to 100 leaves it at 30.
             g.setValue(30);
             g.setValue(120);
         },
         {8},
         [](auto& g) { return g.value() == 100 && g.display()->value() == 30; }},
        {"value below the minimum",
         [](auto& g) { g.setValue(-5); },
         {8},
         [](auto& g) { return g.value() == 0; }},
        {"value not a number",
         [=](auto& g) {
             // Unlike the clamped cases, a NaN value leaves the earlier 30 in place while still
             // raising the error.
             g.setValue(30);
             g.setValue(nan);
         },
         {8},
         [](auto& g) { return g.value() == 30; }},
        {"value infinite", [=](auto& g) { g.setValue(inf); }, {8}, [](auto& g) { return g.value() == 0; }},
        {"value with an empty range",
         [](auto& g) {
             // Raising the minimum to equal the maximum raises no error here; only the following
             // setValue reports it, and the value stays 0.
             g.setMinValue(100);
             g.setValue(100);
         },
         {8},
         [](auto& g) { return g.value() == 0; }},
        {"value with an inverted range",
         [](auto& g) {
             g.setMinValue(150);
             g.setValue(120);
         },
         {8},
         [](auto& g) { return g.value() == 0; }},
        {"value while disabled",
         [](auto& g) {
             // A disabled gauge drops the value without any error signal.
             g.setEnabled(false);
             g.setValue(55);
         },
         {},
         [](auto& g) { return g.value() == 0; }},
        {"one step", [](auto& g) { g.setSteps(1); }, {}, [](auto& g) { return g.steps() == 20; }},
        {"360 steps", [](auto& g) { g.setSteps(360); }, {}, [](auto& g) { return g.steps() == 360; }},
        {"a million steps",
         [](auto& g) { g.setSteps(1000000); },
         {},
         [](auto& g) { return g.steps() == 20; }},
        {"digits switched to automatic",
         [](auto& g) {
             // A digit count of 0 switches to automatic digits, which for -5 come to 2, down from
             // the fixed 5.
             g.setMinValue(-10);
             g.setDigitCount(0);
             g.setValue(-5);
         },
         {},
         [](auto& g) { return g.autoDigits() && g.digitCount() == 2; }},
        {"automatic digits of zero",
         [](auto& g) {
             // A negative count also switches to automatic: zero then takes one digit, down from
             // the default 5.
             g.setDigitCount(-1);
             g.setValue(0);
         },
         {},
         [](auto& g) { return g.digitCount() == 1; }},
        {"automatic digits of 99.5",
         [](auto& g) {
             g.setDigitCount(0);
             // With the default precision 0, 99.5 comes to two digits.
             g.setValue(99.5);
         },
         {},
         [](auto& g) { return g.digitCount() == 2; }},
        {"fixed digits",
         [](auto& g) {
             g.setDigitCount(3);
             // A positive count stays fixed at 3 even though 42 needs only two.
             g.setValue(42);
         },
         {},
         [](auto& g) { return !g.autoDigits() && g.digitCount() == 3; }},
        {"numeric indicator hidden",
         [](auto& g) { g.setNumericIndicatorEnabled(false); },
         {},
         [](auto& g) { return !g.display()->isVisibleTo(&g); }},
    };
    // Each case builds its own gauge and spy, so no setting or signal carries over to the next.
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        QCircularBar gauge;
        QSignalSpy errors(&gauge, &QCircularBar::errorSignal);
        c.act(gauge);
        // Only the first argument of each recorded emission, the error code, is compared, in
        // emission order.
        QList<int> codes;
        for (const QList<QVariant>& e : errors)
            codes.append(e[0].toInt());
        EXPECT_EQ(codes, c.errors);
        EXPECT_TRUE(c.holds(gauge));
    }
}

TEST(QCircularBarTest, ThresholdAlarmAndReadOutColour)
{
    QCircularBar gauge; // threshold 80, switched on
    QSignalSpy alarms(&gauge, &QCircularBar::thresholdAlarm);
    const QString red = QStringLiteral("background-color: transparent; color: rgb(200,0,0);");
    const QString green = QStringLiteral("background-color: transparent; color: rgb(0,166,8);");

    // Rising from 0 to above 80 emits thresholdAlarm(true) and turns the read-out's stylesheet
    // red.
    gauge.setValue(90);
    ASSERT_EQ(alarms.count(), 1);
    EXPECT_TRUE(alarms[0][0].toBool());
    EXPECT_EQ(gauge.display()->styleSheet(), red);

    // Falling back below 80 emits false and restores the foreground green, 0,166,8.
    gauge.setValue(50);
    ASSERT_EQ(alarms.count(), 2);
    EXPECT_FALSE(alarms[1][0].toBool());
    EXPECT_EQ(gauge.display()->styleSheet(), green);

    // Equal: no alarm either way, but the read-out is red from the threshold on.
    gauge.setValue(80);
    EXPECT_EQ(alarms.count(), 2);
    EXPECT_EQ(gauge.display()->styleSheet(), red);

    // A clamped value compares what was asked for: 120 is red, the value is 100.
    gauge.setValue(120);
    EXPECT_EQ(gauge.display()->styleSheet(), red);

    gauge.setThresholdEnabled(false);
    gauge.setValue(95);
    // The third alarm came from 120, the first rise above 80 since 50, because 80 itself emitted
    // none. With the threshold off, 95 adds none, and the read-out is green though above 80.
    EXPECT_EQ(alarms.count(), 3);
    EXPECT_EQ(gauge.display()->styleSheet(), green);
}

TEST(QCircularBarTest, DisablingGreysTheReadOutAndEnablingRestoresIt)
{
    QCircularBar gauge;
    gauge.setThresholdEnabled(false);
    gauge.setValue(40);
    gauge.setEnabled(false);
    // Disabled, the read-out text turns light grey, 200,200,200, whatever its value.
    EXPECT_EQ(gauge.display()->styleSheet(), "background-color: transparent; color: rgb(200,200,200);");
    gauge.setEnabled(true);
    // Enabling restores green, not red, because the threshold was switched off, and the value 40
    // survives the round trip.
    EXPECT_EQ(gauge.display()->styleSheet(), "background-color: transparent; color: rgb(0,166,8);");
    EXPECT_EQ(gauge.value(), 40);
}

TEST(QCircularBarTest, ReadOutSitsInTheMiddle)
{
    QCircularBar gauge;
    gauge.resize(180, 180);
    gauge.show();
    // At 180 by 180 the read-out is half the width and a third of the height, centred: 90 by 60 at
    // (45, 60).
    EXPECT_EQ(gauge.display()->geometry(), QRect(45, 60, 90, 60));
    gauge.resize(301, 101);
    // At 301 by 101 the same shares give 150 by 33, centred on (150, 50) with half-sizes 75 and
    // 16.
    EXPECT_EQ(gauge.display()->geometry(), QRect(150 - 75, 50 - 16, 150, 33));
}

// --- what it draws ---

// 200 × 200 pixels: two pixels per window unit, centre (100, 100).
QImage draw(QCircularBar& gauge)
{
    gauge.resize(200, 200);
    // RGB32 holds opaque pixels, so pixelColor reads the plain drawn colour.
    return gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixel at `radius` window units from the centre at `degrees` counter-clockwise from 3 o'clock.
QColor at(const QImage& image, double degrees, double radius)
{
    // y is subtracted because image rows grow downward; each unit is two pixels, so 90 degrees at
    // radius 40 reads pixel (100, 20).
    const double a = qDegreesToRadians(degrees);
    return image.pixelColor(int(std::lround(100 + 2 * radius * std::cos(a))),
                            int(std::lround(100 - 2 * radius * std::sin(a))));
}

bool greenish(const QColor& c)
{
    return c.green() > 60 && c.green() > c.red() + 40 && c.green() > c.blue() + 40;
}

bool grey(const QColor& c)
{
    // The channels need only be within 12 of one another, so black and white pass too; the check
    // means "not coloured" rather than one particular grey.
    return std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12;
}

bool reddish(const QColor& c)
{
    return c.red() > 120 && c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

TEST(QCircularBarTest, ValueArcRunsFromTheStartAngleToTheValue)
{
    QCircularBar gauge;
    configureAsMainWindow(gauge);

    // 50 of 0..100 on 210° .. -30°: the arc ends straight up.
    gauge.setValue(50);
    // The span is 240 degrees, so 50 % ends at 210 - 120 = 90.
    QImage image = draw(gauge);
    // 200 and 100 degrees lie on the arc from 210 down to 90; 80 and -20 lie past its end, on the
    // unfilled track.
    EXPECT_TRUE(greenish(at(image, 200, 40))) << at(image, 200, 40).name().toStdString();
    EXPECT_TRUE(greenish(at(image, 100, 40)));
    EXPECT_TRUE(grey(at(image, 80, 40))) << at(image, 80, 40).name().toStdString();
    EXPECT_TRUE(grey(at(image, -20, 40)));

    // 0 draws no arc, 100 the whole track.
    gauge.setValue(0);
    image = draw(gauge);
    // At 0 even the start of the arc, 200 degrees, shows the track colour.
    EXPECT_TRUE(grey(at(image, 200, 40)));
    gauge.setValue(100);
    image = draw(gauge);
    EXPECT_TRUE(greenish(at(image, -20, 40)));
    // (Not on 90°: a tick of the scale ends there, drawn over the arc.)
    EXPECT_TRUE(greenish(at(image, 95, 40)));
    // Below the scale's gap there is no track at all.
    EXPECT_FALSE(greenish(at(image, 270, 40)));
}

TEST(QCircularBarTest, ThresholdArcRunsFromTheThresholdToTheEnd)
{
    QCircularBar gauge;
    configureAsMainWindow(gauge);
    gauge.setValue(50);
    gauge.setThresholdEnabled(true); // threshold 80: from 18° to -30°
    const QImage image = draw(gauge);
    // 18 degrees is 210 - 0.8 × 240. Radius 42 samples the threshold arc: 0 and -25 fall inside
    // it, and 40 lies before its start.
    EXPECT_TRUE(reddish(at(image, 0, 42))) << at(image, 0, 42).name().toStdString();
    EXPECT_TRUE(reddish(at(image, -25, 42)));
    EXPECT_FALSE(reddish(at(image, 40, 42)));
}

TEST(QCircularBarTest, DisabledGaugeDrawsItsValueInGrey)
{
    QCircularBar gauge;
    configureAsMainWindow(gauge);
    gauge.setValue(50);
    gauge.setThresholdEnabled(true);
    gauge.setEnabled(false);
    const QImage image = draw(gauge);
    // Disabled, the value arc at 150 degrees is drawn grey and the threshold arc is no longer red.
    EXPECT_TRUE(grey(at(image, 150, 40))) << at(image, 150, 40).name().toStdString();
    EXPECT_FALSE(reddish(at(image, 0, 42)));
}

TEST(QCircularBarTest, SettingsThatCannotBeDrawnDrawNoArcs)
{
    QCircularBar gauge;
    configureAsMainWindow(gauge);
    gauge.setValue(50);
    gauge.setMinValue(100); // an empty range
    // Extreme angles are added to the empty 100..100 range; the test asks only that grabbing still
    // produces an image.
    gauge.setStartAngle(std::numeric_limits<int>::max());
    gauge.setEndAngle(std::numeric_limits<int>::min());
    const QImage image = draw(gauge);
    EXPECT_FALSE(image.isNull());
}

} // namespace
