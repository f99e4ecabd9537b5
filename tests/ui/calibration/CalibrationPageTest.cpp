// The calibration page as the operator uses it: values typed into its boxes reach the INI file, the
// schematic and the devices that take them at once; the radio buttons frame the view; a file that
// cannot be written is reported.
#include "ui/calibration/CalibrationPage.h"
#include "config/IniSettings.h"
#include "config/StationPaths.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "pass/BackgroundFile.h"
#include "support/TempDir.h"
#include "ui/calibration/CalibrationDevices.h"
#include "views/GLWidgetCalibration.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using calibration::CalibrationPage;
using views::GLWidgetCalibration;

namespace {

// The page in a working directory of its own, with the engine and the side scanners of a station
// whose devices have not been started.
class CalibrationPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file(QStringLiteral("user")));
    }
    void TearDown() override { config::SetIniPath(QStringLiteral("RAR4ezerIdarav.ini")); }

    // The station as the window builds it, then the page.
    void open()
    {
        lane = std::make_unique<gate::GateDevices>();
        kestran = &lane->kestran();
        devices =
            std::make_unique<calibration::LaneCalibrationDevices>(*kestran, lane->left(), lane->right());
        page = std::make_unique<CalibrationPage>(devices.get());
        page->resize(1280, 700);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    QSpinBox* box(const char* name) const
    {
        QSpinBox* spin = page->spinBox(QString::fromLatin1(name));
        EXPECT_TRUE(spin) << name;
        return spin;
    }
    GLWidgetCalibration& view() const { return *page->view(); }

    // Types the value into the box as the operator does: select, type, Enter.
    void type(QSpinBox* spin, int value) const
    {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
        QTest::keyClick(spin, Qt::Key_Return);
    }

    std::optional<QVariant> stored(const char* key) const
    {
        return config::StoredSetting({config::Store::Ini, "Calibration", key});
    }
    // The key's text in the file, empty when it is not there.
    QString storedText(const char* key) const { return stored(key).value_or(QVariant()).toString(); }

    testsupport::WorkingDir dir;
    std::unique_ptr<gate::GateDevices> lane;
    engine::Kestran* kestran = nullptr;
    std::unique_ptr<calibration::LaneCalibrationDevices> devices;
    std::unique_ptr<CalibrationPage> page;
};

TEST_F(CalibrationPageTest, WithoutIniFileThePageShowsItsOwnDefaultsAndWritesNothing)
{
    open();
    struct Case
    {
        const char* box;
        int value;
    };
    const Case cases[] = {
        {"sb_LeftScannerHeight", 3200},
        {"sb_LeftScannerOffsetX", -1700},
        {"sb_LeftScannerStart", 265},
        {"sb_LeftScannerEnd", 500},
        {"sb_LeftScannerRotate", 0},
        {"sb_LeftY", 4500},
        {"sb_LeftX", 6000},
        {"sb_RightScannerStart", 265},
        {"sb_RightScannerEnd", 500},
        {"sb_RightScannerRotate", 0},
        {"sb_RightScannerHeight", 3200},
        {"sb_RightScannerOffsetX", 1700},
        {"sb_RightY", 4500},
        {"sb_RightX", 6000},
        {"sb_FronttScannerHeight", 4600},
        {"sb_FrontX", 6000},
        {"sb_FrontY", 1700},
        {"sb_Front2Start", 5400},
        {"sb_FrontFilterNum", 3},
        {"sb_FrontScannerStart", 320},
        {"sb_FrontScannerEnd", 497},
        {"sb_FrontScannerRotate", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box(c.box)->value(), c.value) << c.box;
    EXPECT_EQ(page->findChildren<QSpinBox*>().size(), 22);
    EXPECT_FALSE(QFileInfo::exists(config::IniPath()));

    // The view starts where the boxes put the scanners.
    EXPECT_EQ(view().leftOffset(), -1700);
    EXPECT_EQ(view().rightOffset(), 1700);
    EXPECT_EQ(view().leftHeight(), 3200);
    EXPECT_EQ(view().rightHeight(), 3200);
    EXPECT_EQ(view().frontHeight(), 4600);
    EXPECT_EQ(view().frontOffset(), 5400);
    EXPECT_TRUE(view().sideMode());
}

TEST_F(CalibrationPageTest, ATypedValueIsWrittenWhenFinishedAndActs)
{
    open();
    // The background the left or right scanner computes from the detection area the engine holds.
    auto area = [this](bool left) {
        kestran->BuildBackgroundFromGeometry();
        return (left ? lane->left() : lane->right())->background();
    };
    auto geometry = [](int x, int y) { return engine::GeometryBackground(x, y, 265, 235, 0); };
    struct Case
    {
        const char* box;
        const char* key;
        int value;
        std::function<void()> acts; // checks what the value does besides the file
    };
    const std::vector<Case> cases = {
        {"sb_LeftScannerHeight", "HeightLeft", 2950, [&] { EXPECT_EQ(view().leftHeight(), 2950); }},
        {"sb_LeftScannerOffsetX", "OffsetLeft", -1650,
         [&] {
             EXPECT_EQ(view().leftOffset(), -1650);
             EXPECT_EQ(lane->left()->offset(), -1650);
         }},
        {"sb_LeftScannerStart", "LeftStart", 270, {}},
        {"sb_LeftScannerEnd", "LeftEnd", 498, {}},
        {"sb_LeftScannerRotate", "LeftRotate", -3, {}},
        {"sb_LeftY", "LeftY", 4200, [&] { EXPECT_EQ(area(true), geometry(6000, 4200)); }},
        {"sb_LeftX", "LeftX", 6500, [&] { EXPECT_EQ(area(true), geometry(6500, 4200)); }},
        {"sb_RightScannerStart", "RightStart", 271, {}},
        {"sb_RightScannerEnd", "RightEnd", 497, {}},
        {"sb_RightScannerRotate", "RightRotate", 4, {}},
        {"sb_RightScannerHeight", "HeightRight", 3150, [&] { EXPECT_EQ(view().rightHeight(), 3150); }},
        {"sb_RightScannerOffsetX", "OffsetRight", 1720,
         [&] {
             EXPECT_EQ(view().rightOffset(), 1720);
             EXPECT_EQ(lane->right()->offset(), 1720);
         }},
        {"sb_RightY", "RightY", 4100, [&] { EXPECT_EQ(area(false), geometry(6000, 4100)); }},
        {"sb_RightX", "RightX", 5800,
         [&] {
             EXPECT_EQ(area(false), geometry(5800, 4100));
             EXPECT_EQ(area(true), geometry(6500, 4200)); // the left side keeps its area
         }},
        {"sb_FronttScannerHeight", "HeightFront", 4800, [&] { EXPECT_EQ(view().frontHeight(), 4800); }},
        {"sb_FrontX", "FrontX", 25000, {}},
        {"sb_FrontY", "FrontY", 5500, {}},
        {"sb_Front2Start", "Front2Start", 22000, [&] { EXPECT_EQ(view().frontOffset(), 22000); }},
        {"sb_FrontFilterNum", "FrontFilterNum", 5, {}},
        {"sb_FrontScannerStart", "FrontStart", 460, {}},
        {"sb_FrontScannerEnd", "FrontEnd", 528, {}},
        {"sb_FrontScannerRotate", "FrontRotate", -20, {}},
    };
    QSignalSpy status(page.get(), &CalibrationPage::statusText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        QSpinBox* spin = box(c.box);
        const std::optional<QVariant> before = stored(c.key);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(c.value));
        // Keystrokes alone write nothing: "-1650" would otherwise pass through -1, -16 and -165.
        EXPECT_EQ(stored(c.key), before);
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(spin->value(), c.value);
        const std::optional<QVariant> value = stored(c.key);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->toString(), QString::number(c.value));
        if (c.acts)
            c.acts();
    }
    EXPECT_EQ(status.count(), 0);
}

TEST_F(CalibrationPageTest, KeystrokesWriteNothingUntilTheValueIsFinished)
{
    open();
    QSpinBox* spin = box("sb_LeftScannerOffsetX");
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("-1650"));
    EXPECT_FALSE(QFileInfo::exists(config::IniPath()));
    EXPECT_EQ(lane->left()->offset(), 0);
    // Leaving the box finishes the value too. (The focus leaves as the box is told, not by moving
    // it: the test's window need not be the active one of the display.)
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(spin, &leave);
    EXPECT_EQ(storedText("OffsetLeft"), QStringLiteral("-1650"));
    EXPECT_EQ(lane->left()->offset(), -1650);
    // A step of the arrows is a finished value.
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(storedText("OffsetLeft"), QStringLiteral("-1649"));
}

TEST_F(CalibrationPageTest, TheTypedOffsetMovesTheMarkerInTheView)
{
    open();
    view().setZoom(6);
    type(box("sb_LeftScannerHeight"), 3200);
    type(box("sb_LeftScannerOffsetX"), -1650);
    // The marker's middle after the next 50 ms repaint: blue there, and black where the default
    // offset's left edge was.
    const QMatrix4x4 projection = views::CalibrationProjection(view().frame());
    auto pixel = [&](float x, float y) {
        const QPointF at = *views::ProjectToWidget(projection, {x, y, 0}, view().width(), view().height());
        return QPoint(int(at.x()), int(at.y()));
    };
    QTest::qWait(3 * GLWidgetCalibration::kRepaintMs);
    const QImage image = view().grabFramebuffer();
    EXPECT_EQ(image.pixel(pixel(-1650, 3220)), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(pixel(-1650 - 70 - 30, 3220)), qRgb(0, 0, 0));
}

TEST_F(CalibrationPageTest, RadioButtonsFrameTheViewForSideOrFrontCalibration)
{
    QSettings(dir.file(QStringLiteral("RAR4ezerIdarav.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Calibration/Front2Start"), 21000);
    open();
    auto* side = page->findChild<QRadioButton*>(QStringLiteral("rb_SideScanner"));
    auto* front = page->findChild<QRadioButton*>(QStringLiteral("rb_FrontScanner"));
    ASSERT_TRUE(side && front);
    EXPECT_TRUE(side->isChecked());
    EXPECT_EQ(side->text(), QStringLiteral("侧扫雷达标定"));
    EXPECT_EQ(front->text(), QStringLiteral("前置雷达标定"));

    QTest::mouseClick(front, Qt::LeftButton);
    EXPECT_FALSE(view().sideMode());
    EXPECT_EQ(view().zoom(), 22);
    EXPECT_EQ(view().panX(), 10500);
    EXPECT_EQ(view().panY(), 0);

    QTest::keyClick(&view(), Qt::Key_Up); // the operator looks around first
    QTest::mouseClick(side, Qt::LeftButton);
    EXPECT_TRUE(view().sideMode());
    EXPECT_EQ(view().zoom(), 6);
    EXPECT_EQ(view().panX(), 0);
    EXPECT_EQ(view().panY(), 0);

    // The page's own default distance: 5400 gives 6.4 and 2700.
    type(box("sb_Front2Start"), 5400);
    QTest::mouseClick(front, Qt::LeftButton);
    EXPECT_FLOAT_EQ(view().zoom(), 6.4f);
    EXPECT_FLOAT_EQ(float(view().panX()), 2700);
}

TEST_F(CalibrationPageTest, StartButtonCaptionFollowsItsState)
{
    open();
    auto* start = page->findChild<QToolButton*>(QStringLiteral("tb_StartCalibration"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isCheckable());
    EXPECT_FALSE(start->isChecked());
    EXPECT_EQ(start->text(), QStringLiteral("启动雷达"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(start->text(), QStringLiteral("暂停雷达"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(start->text(), QStringLiteral("启动雷达"));
}

TEST_F(CalibrationPageTest, ALoadedValueOutOfRangeStaysInTheFileUntilChanged)
{
    dir.write(QStringLiteral("RAR4ezerIdarav.ini"), "[Calibration]\nLeftX=40000\nOffsetRight=-5\n");
    open();
    EXPECT_EQ(box("sb_LeftX")->value(), 31000);
    EXPECT_EQ(box("sb_RightScannerOffsetX")->value(), 0);
    type(box("sb_LeftY"), 4000);
    EXPECT_EQ(storedText("LeftX"), QStringLiteral("40000"));
    EXPECT_EQ(storedText("OffsetRight"), QStringLiteral("-5"));
    type(box("sb_LeftX"), 30500);
    EXPECT_EQ(storedText("LeftX"), QStringLiteral("30500"));
}

TEST_F(CalibrationPageTest, FrontEndReachesTheRsl430WindowEnd)
{
    dir.write(QStringLiteral("RAR4ezerIdarav.ini"), "[LidarType]\nFront=3\n");
    open();
    EXPECT_EQ(box("sb_FrontScannerEnd")->maximum(), 900);
    type(box("sb_FrontScannerEnd"), 885);
    EXPECT_EQ(storedText("FrontEnd"), QStringLiteral("885"));
    // The other windows stay ROD4 beam windows.
    EXPECT_EQ(box("sb_FrontScannerStart")->maximum(), 528);
    EXPECT_EQ(box("sb_LeftScannerEnd")->maximum(), 528);
}

TEST_F(CalibrationPageTest, ARod4FrontScannerKeepsItsBeamWindow)
{
    open();
    EXPECT_EQ(box("sb_FrontScannerEnd")->maximum(), 528);
}

TEST_F(CalibrationPageTest, AFileThatCannotBeWrittenIsReported)
{
    // The INI file's folder is a plain file: nothing can be created there, whoever runs the test.
    dir.write(QStringLiteral("blocked"), "not a folder");
    config::SetIniPath(dir.file(QStringLiteral("blocked/RAR4ezerIdarav.ini")));
    open();
    QSignalSpy status(page.get(), &CalibrationPage::statusText);
    type(box("sb_LeftScannerOffsetX"), -1650);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.front().front().toString(), QStringLiteral("无法写入配置文件"));
    // What acts at once still does: the operator sees the marker where the scanner now measures.
    EXPECT_EQ(lane->left()->offset(), -1650);
    EXPECT_EQ(view().leftOffset(), -1650);
}

TEST_F(CalibrationPageTest, EveryControlHasAName)
{
    open();
    for (QSpinBox* spin : page->findChildren<QSpinBox*>())
        EXPECT_FALSE(spin->accessibleName().isEmpty()) << spin->objectName().toStdString();
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->text().isEmpty() && button->accessibleName().isEmpty())
            << button->objectName().toStdString();
    EXPECT_FALSE(view().accessibleName().isEmpty());
    QStringList groups;
    for (QGroupBox* group : page->findChildren<QGroupBox*>())
        groups << group->title();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("左侧雷达"), QStringLiteral("右侧雷达"),
                                   QStringLiteral("前置雷达")}));
    EXPECT_EQ(page->objectName(), QStringLiteral("widget_Calibration"));
    EXPECT_EQ(view().objectName(), QStringLiteral("widget_2D"));
}

} // namespace
