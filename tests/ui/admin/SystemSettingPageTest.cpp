// The system settings page alone, as an administrator uses it, on a station folder made by
// `kestran-station init` with a user store of its own; what it writes is read back with the station
// tool. Its effects reach the real engine and the real measuring cycle.
#include "ui/admin/SystemSettingPage.h"
#include "AdminTestSupport.h"
#include "config/Gbk.h"
#include "config/IniSettings.h"
#include "config/SerialDevices.h"
#include "config/StationPaths.h"
#include "devices/aux/WeighingDevice.h"
#include "engine/Kestran.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "twins/WeightTwin.h"
#include "ui/admin/SettingsEffects.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using admintest::Retype;
using admintest::StationGet;
using ui::SystemSettingPage;

// Returns the whole file, or an empty array when it cannot be opened, so a missing store compares
// as empty instead of failing here; callers that need content assert it themselves.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh station folder, a session logged in with the administrator permission,
// scripted dialogs and a fixed clock. Members are built in declaration order: effects take the
// engine by reference, so the engine must come first, and cycle, declared last, is destroyed
// before effects.
class SystemSettingPageTest : public ::testing::Test
{
protected:
    // ASSERT in SetUp ends the test before its body when the folder or its database could not be
    // made, so no test runs against a half-built station.
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        session.userId = 1001;
        session.userName = QStringLiteral("admin");
        session.permission = QStringLiteral("管理员");
        engine.SetWaits(engine::ProcessWaits::None());
    }

    // The page is built from the fixture's session, dialogs, clock and effects, so everything it
    // stores, shows or asks ends up in members the tests inspect. It is shown at 1280x700 because
    // click asserts visibility and the screenshot test checks that size.
    std::unique_ptr<SystemSettingPage> makePage()
    {
        auto page = std::make_unique<SystemSettingPage>(session, dialogs, clock, effects);
        page->resize(1280, 700);
        page->show();
        return page;
    }

    // The measuring cycle the effects reach, as the window will have it.
    workflow::MeasuringCycle& makeCycle()
    {
        // Builds the cycle from the fixture's engine, session, dialogs, clock and the unbuilt
        // peripherals, and hands it to effects so the page's switches reach it. Tests that never
        // call this leave effects without a cycle, which SpeedLimitAndKingpinReachTheEngine relies
        // on.
        cycle = std::make_unique<workflow::MeasuringCycle>(workflow::MeasuringCycle::Environment{
            engine, nullptr, session, dialogs, clock, unbuilt.peripherals()});
        effects.setCycle(cycle.get());
        return *cycle;
    }

    // Brings the tab that holds `w` to the front, as a person would before using it.
    static void showTabOf(SystemSettingPage& page, QWidget* w)
    {
        // Picks the first tab whose page contains the widget; a widget on no tab records a failure
        // but the caller still goes on.
        for (int i = 0; i < page.tabWidget_Setting->count(); ++i) {
            if (page.tabWidget_Setting->widget(i)->isAncestorOf(w)) {
                page.tabWidget_Setting->setCurrentIndex(i);
                return;
            }
        }
        ADD_FAILURE() << "no tab holds " << w->objectName().toStdString();
    }

    // Typing goes through Retype, so the page sees keystrokes one at a time and stores each
    // acceptable intermediate value, as the validation tests expect.
    static void type(SystemSettingPage& page, QLineEdit* field, const QString& text)
    {
        showTabOf(page, field);
        Retype(field, text);
    }

    // An ASSERT inside this helper only returns from the helper, not from the test. The click
    // lands six pixels from the left edge, vertically centred, which stays inside even a narrow
    // button.
    static void click(SystemSettingPage& page, QAbstractButton* button)
    {
        showTabOf(page, button);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // Reads back through the station tool against this test's folder; a refusal comes back as
    // "<status N>", so a failed comparison shows the exit status.
    QString get(const QString& key, bool reveal = false) const
    {
        return StationGet(folder.root(), key, reveal);
    }

    testsupport::StationFolder folder;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    // Fixed at a whole minute; the station row stores its time to the minute, so a later save must
    // advance at least sixty seconds to show a new time.
    sys::FixedWallClock clock{QDateTime(QDate(2026, 3, 2), QTime(14, 5))};
    engine::Kestran engine;
    // Holds a reference to the engine, hence declared after it.
    ui::StationSettingsEffects effects{engine};
    workflow::UnbuiltPeripherals unbuilt;
    // Stays null until makeCycle.
    std::unique_ptr<workflow::MeasuringCycle> cycle;
};

// Checks names, tab titles (compared exactly, including the padding spaces of the third), labels
// and field properties, then the values a freshly initialised station shows, then that every tab
// draws.
TEST_F(SystemSettingPageTest, TabsTextsAndTheStoredValues)
{
    const auto page = makePage();
    EXPECT_EQ(page->objectName(), "widget_SystemSetting");
    QStringList tabs;
    for (int i = 0; i < page->tabWidget_Setting->count(); ++i)
        tabs << page->tabWidget_Setting->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"用户信息", "联网设置", "  设备参数  ", "路径设置"}));
    EXPECT_TRUE(page->findChild<QLabel*>("lb_SettingNote"));
    EXPECT_EQ(page->findChild<QLabel*>("lb_SettingNote")->text(),
              "注意仅管理员可对此页修改，数据保存到注册表");
    EXPECT_EQ(page->edit_department->maxLength(), 100);
    EXPECT_EQ(page->edit_department->placeholderText(), "请填写检测单位名称，此名称将出现在打印报表上");
    EXPECT_EQ(page->edit_CameraPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->btnTab2_confirm->text(), "设置");
    EXPECT_EQ(page->rb_MeasureMethod1->text(), "相对");
    EXPECT_EQ(page->rb_MeasureMethod2->text(), "绝对");
    EXPECT_TRUE(page->edit_Weight->isReadOnly());

    // What a new station holds, each in its field.
    struct Shown
    {
        QLineEdit* field;
        QString text;
    };
    // Each field paired with its initial text; the loop adds the field's object name so a failure
    // says which field it was.
    const Shown shown[] = {
        {page->edit_department, "XX检测站"},   {page->edit_linecode, "01"},
        {page->edit_ServerIP, "127.0.0.1"},    {page->edit_ServerPort, "7788"},
        {page->edit_LocalPort, "9966"},        {page->edit_ScannerIPLeft, "192.168.60.3"},
        {page->edit_ScannerPort, "9008"},      {page->edit_AxisDistanceBaud, "9600"},
        {page->edit_WeightBaud, "4800"},       {page->edit_PinDistanceComPort, "8"},
        {page->edit_PinOffset, "50"},          {page->edit_LedType, "1"},
        {page->edit_LedBaud, "57600"},         {page->edit_LimitVelocity, "1389"},
        {page->edit_CameraPassword, "camera"}, {page->lejkid, "18C99"},
    };
    for (const Shown& s : shown)
        EXPECT_EQ(s.field->text(), s.text) << s.field->objectName().toStdString();
    EXPECT_TRUE(page->rb_MeasureMethod1->isChecked());
    EXPECT_FALSE(page->cb_AutoCheck->isChecked());
    // The switches that bring their fields: off, so the fields are hidden.
    EXPECT_TRUE(page->axisDistanceFields()->isHidden());
    EXPECT_TRUE(page->weightFields()->isHidden());
    EXPECT_FALSE(page->cb_MeasureWeightAuto->isEnabled());

    // grab renders at the page's own size. DistinctColours samples every second pixel both ways,
    // 640x350 samples here; more than twenty colours separates a drawn page from an empty
    // background.
    for (int tab = 0; tab < page->tabWidget_Setting->count(); ++tab) {
        page->tabWidget_Setting->setCurrentIndex(tab);
        const QImage shot = page->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(1280, 700));
        EXPECT_GT(admintest::DistinctColours(shot), 20) << "tab " << tab;
    }
}

// Filling the fields from the stores must not write them back.
TEST_F(SystemSettingPageTest, OpeningThePageWritesNothing)
{
    // The stored switch is set before the page exists and both stores are snapshotted; the page
    // must show it on, with its fields visible, yet leave both files byte-identical, so any write
    // made while filling the fields shows as a difference.
    ASSERT_TRUE(config::WriteSetting(config::keys::user::MeasureWeight.id, true));
    const QByteArray ini = ReadAll(config::IniPath());
    const QByteArray native = ReadAll(config::NativeStorePath());
    ASSERT_FALSE(ini.isEmpty());
    const auto page = makePage();
    EXPECT_TRUE(page->cb_MeasureWeight->isChecked());
    EXPECT_FALSE(page->weightFields()->isHidden());
    EXPECT_EQ(ReadAll(config::IniPath()), ini);
    EXPECT_EQ(ReadAll(config::NativeStorePath()), native);
    // Opening must not bring up any dialog either.
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

// Every field: what a person types, the key it lands in and the value the station tool reads back.
TEST_F(SystemSettingPageTest, EveryFieldWritesItsKey)
{
    // Each case types, then reads the key at once: storing happens on typing, with no save button
    // for these tabs.
    const auto page = makePage();
    // The fields that only show with their switch on.
    click(*page, page->cb_MeasureAxisDistance);
    click(*page, page->cb_MeasureWeight);
    struct Case
    {
        QLineEdit* field;
        QString typed;
        QString key;
        QString stored;
    };
    // For "09977" each keystroke is judged: the lone "0" is refused, "09" stores 9, and finally
    // "09977" stores 9977, which clears the message checked after the loop.
    const Case cases[] = {
        {page->leendpoint, "http://10.1.2.3:9080/jcjklw/services/jcjkService?wsdl", "V1.0/Endpoint",
         "http://10.1.2.3:9080/jcjklw/services/jcjkService?wsdl"},
        {page->lesoap_action, "urn:query", "V1.0/Soap_action", "urn:query"},
        {page->lesoap_action_w, "urn:write", "V1.0/Soap_action_w", "urn:write"},
        {page->lejyjgbh, "4401000002", "V1.0/Jyjgbh", "4401000002"},
        {page->lejkid, "18C49", "V1.0/WebJkid", "18C49"},
        {page->lekey, "456", "V1.0/WebKey", "456"},
        {page->legwjysbbh, "44010000020002", "V1.0/Gwjysbbh", "44010000020002"},
        {page->lejkxlh, "KS00112233445566778899AABBCCDDEEFF", "V1.0/Jkxlh",
         "KS00112233445566778899AABBCCDDEEFF"},
        {page->edit_ServerIP, "127.0.0.9", "V1.0/ServerIP", "127.0.0.9"},
        {page->edit_ServerPort, "7799", "V1.0/ServerPort", "7799"},
        {page->edit_LocalIP, "127.0.0.8", "V1.0/LocalIP", "127.0.0.8"},
        // A leading zero is no new number: the key holds its decimal form.
        {page->edit_LocalPort, "09977", "V1.0/LocalPort", "9977"},
        {page->edit_CommandFile, "../commands", "V1.0/CommandNetFilePath", "../commands"},
        {page->edit_CameraIP1, "127.0.0.31:8031", "V1.0/FrontCameraIP", "127.0.0.31:8031"},
        {page->edit_CameraIP2, "127.0.0.32", "V1.0/RearCameraIP", "127.0.0.32"},
        {page->edit_CameraUser, "operator", "V1.0/CameraUser", "operator"},
        {page->edit_CameraPassword, "s3cret!", "V1.0/CameraPassword", "s3cret!"},
        {page->edit_ScannerIPLeft, "127.0.60.3", "TCP/IPLeft", "127.0.60.3"},
        {page->edit_ScannerIPRight, "127.0.60.4", "TCP/IPRight", "127.0.60.4"},
        // The INI file is GBK: Chinese text goes in and comes back whole.
        {page->edit_ScannerIPFront, "前方雷达", "TCP/IPFront", "前方雷达"},
        {page->edit_ScannerPort, "9009", "TCP/Port", "9009"},
        {page->edit_AxisDistanceComPort, "4", "V1.0/AxisDistancePort", "4"},
        {page->edit_AxisDistanceBaud, "19200", "V1.0/AxisDistanceBaud", "19200"},
        {page->edit_WeightComPort, "6", "V1.0/WeightComPort", "6"},
        {page->edit_WeightBaud, "9600", "V1.0/WeightBaud", "9600"},
        {page->edit_WeigthDataFile, "../GetWeight/W2.txt", "V1.0/MeasureWeightFile", "../GetWeight/W2.txt"},
        {page->edit_PinDistanceComPort, "9", "CML/ComPort", "9"},
        {page->edit_PinOffset, "-20", "V1.0/OffsetWheelPin", "-20"},
        {page->edit_LedType, "2", "LED/LEDType", "2"},
        {page->edit_LedComPort, "3", "LED/LEDPort", "3"},
        {page->edit_LedBaud, "9600", "LED/LEDBaudrate", "9600"},
        {page->edit_LimitVelocity, "1500.5", "LED/LimitVelocity", "1500.5"},
        {page->le_ImagePath, "VMTemp2", "V1.0/ImagePath", "VMTemp2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        type(*page, c.field, c.typed);
        // Only the camera password key is read with reveal; all other keys are compared as the
        // tool prints them.
        EXPECT_EQ(get(c.key, c.key == "V1.0/CameraPassword"), c.stored);
    }
    // Empty means the last keystroke in every field gave an acceptable value.
    EXPECT_TRUE(page->lb_SettingMessage->text().isEmpty()) << page->lb_SettingMessage->text().toStdString();
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    // The raw INI bytes are checked as well, since the tool decodes on reading and a round trip
    // alone would not prove the file is GBK.
    EXPECT_TRUE(ReadAll(config::IniPath()).contains(config::ToGbk("前方雷达")));

    // The switches: booleans, but the network modes and automatic measuring as "1"/"0", the measuring
    // method as "1"/"2".
    struct Switch
    {
        QAbstractButton* button;
        QString key;
        QString stored;
    };
    EXPECT_EQ(get("V1.0/CheckAxisDisatnce"), "true");
    EXPECT_EQ(get("V1.0/MeasureWeight"), "true");
    // Order matters, as each click toggles: AutoCheck stores "1" and later "0", method 2 then
    // method 1, and the last three turn off what was switched on earlier. The automatic weighing
    // switch is clickable only because weighing was switched on at the start.
    const Switch switches[] = {
        {page->cb_MeasureWeightAuto, "V1.0/CheckWeight", "true"},
        {page->cb_MeasureFender, "V1.0/MeasureFender", "true"},
        {page->cb_MeasureCargobox, "V1.0/MeasureCargobox", "true"},
        {page->cb_MeasurePinPos, "V1.0/AxisMeasurePinPos", "true"},
        {page->cb_AutoCheck, "V1.0/AutoCheck", "1"},
        {page->rb_MeasureMethod2, "V1.0/MeasureMethod", "2"},
        {page->rb_MeasureMethod1, "V1.0/MeasureMethod", "1"},
        {page->cb_AutoCheck, "V1.0/AutoCheck", "0"},
        {page->cb_MeasurePinPos, "V1.0/AxisMeasurePinPos", "false"},
        {page->cb_MeasureWeight, "V1.0/MeasureWeight", "false"},
        {page->cb_MeasureAxisDistance, "V1.0/CheckAxisDisatnce", "false"},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.key.toStdString());
        click(*page, s.button);
        EXPECT_EQ(get(s.key), s.stored);
    }

    // The network modes exclude each other: checking one unchecks the other, unchecking leaves the other
    // as it is; each stored as "1"/"0" and taken into the session.
    for (QAbstractButton* box :
         {(QAbstractButton*)page->cb_ConnectNet, (QAbstractButton*)page->cb_CommandFileMode})
        if (box->isChecked())
            click(*page, box);
    // The loop above clicks off whichever mode box is checked, so the steps start from both
    // unchecked, whatever the station's defaults were.
    struct ModeStep
    {
        QAbstractButton* button;
        const char* platformStored;
        const char* commandFileStored;
    };
    // Platform on gives 1/0, off gives 0/0, command-file on gives 0/1, and platform on again gives
    // 1/0 because checking it unchecks the command-file box.
    const ModeStep modeSteps[] = {
        {page->cb_ConnectNet, "1", "0"},
        {page->cb_ConnectNet, "0", "0"},
        {page->cb_CommandFileMode, "0", "1"},
        {page->cb_ConnectNet, "1", "0"},
    };
    for (const ModeStep& step : modeSteps) {
        click(*page, step.button);
        EXPECT_EQ(get("V1.0/ConnectNetmode"), step.platformStored);
        EXPECT_EQ(get("V1.0/CommandNetmode"), step.commandFileStored);
        // After every step the session must mirror the boxes, so the modes take effect without a
        // restart.
        EXPECT_EQ(session.platformConnected, page->cb_ConnectNet->isChecked());
        EXPECT_EQ(session.commandFile, page->cb_CommandFileMode->isChecked());
    }
}

// A field writes only a value its key can take; anything else leaves what is stored and says why, and
// which value stays, until the field holds an acceptable value again. Every keystroke that gives an
// acceptable value is stored on the way.
TEST_F(SystemSettingPageTest, ValuesThatCannotBeTakenAreNotStored)
{
    // The keystroke filter drops the letter, so "8" and then "80" are stored and the engine's
    // limit follows; no refusal message appears.
    const auto page = makePage();
    // Typed, the letter never reaches the field.
    type(*page, page->edit_LimitVelocity, "80a");
    EXPECT_EQ(page->edit_LimitVelocity->text(), "80");
    EXPECT_EQ(get("LED/LimitVelocity"), "80");
    EXPECT_FLOAT_EQ(engine.SpeedLimit(), 80.0f);
    EXPECT_TRUE(page->lb_SettingMessage->text().isEmpty());

    using Setter = void (SystemSettingPage::*)(const QString&);
    // kept differs from start where typing passes through acceptable prefixes: for "70000" the
    // prefixes 7, 70, 700 and 7000 are stored, then 70000, above 65535, is refused, so 7000 stays.
    struct Case
    {
        const char* name;
        QLineEdit* field;
        QString start; // typed first, and stored
        QString text;
        Setter given; // null: typed; else handed to the field's setter whole, as by a program
        QString key;
        QString kept;
        QString message;
    };
    // Both messages name the field and its range (1 to 100000 for the speed, 1 to 65535 for the
    // port) and end with the value that stays, filled in per case.
    const QString speed = QStringLiteral("“车速限定值”须为1到100000的数值，未保存（仍为“%1”）");
    const QString port = QStringLiteral("“控制主机端口”须为1到65535的整数，未保存（仍为“%1”）");
    // The other partial cases run the same way: "90." stores 9 then 90 before the bare point is
    // refused, and "1025" stores 102 before passing 1024.
    const Case cases[] = {
        {"letters after the number", page->edit_LimitVelocity, "1500", "80a",
         &SystemSettingPage::setLimitVelocity, "LED/LimitVelocity", "1500", speed.arg("1500")},
        {"speed emptied", page->edit_LimitVelocity, "1500", "", nullptr, "LED/LimitVelocity", "1500",
         speed.arg("1500")},
        {"speed zero", page->edit_LimitVelocity, "1500", "0", nullptr, "LED/LimitVelocity", "1500",
         speed.arg("1500")},
        {"a point without decimals", page->edit_LimitVelocity, "1500", "90.", nullptr, "LED/LimitVelocity",
         "90", speed.arg("90")},
        {"beyond the ports", page->edit_ServerPort, "7799", "70000", nullptr, "V1.0/ServerPort", "7000",
         port.arg("7000")},
        {"port zero", page->edit_ServerPort, "7799", "0", nullptr, "V1.0/ServerPort", "7799",
         port.arg("7799")},
        {"port emptied", page->edit_ServerPort, "7799", "", nullptr, "V1.0/ServerPort", "7799",
         port.arg("7799")},
        {"port with a blank", page->edit_ServerPort, "7799", " 7788", &SystemSettingPage::setServerPort,
         "V1.0/ServerPort", "7799", port.arg("7799")},
        {"serial port beyond 1024", page->edit_LedComPort, "2", "1025", nullptr, "LED/LEDPort", "102",
         "“LED屏串口”须为1到1024的整数，未保存（仍为“102”）"},
        {"address emptied", page->edit_ServerIP, "127.0.0.2", "", nullptr, "V1.0/ServerIP", "127.0.0.2",
         "“控制主机IP”不能为空，未保存（仍为“127.0.0.2”）"},
        {"a character GBK lacks", page->edit_ScannerIPFront, "127.0.60.5", "雷达\U0001F697",
         &SystemSettingPage::setScannerIPFront, "TCP/IPFront", "127.0.60.5",
         "“前侧雷达IP”含有无法保存的字符，未保存（仍为“127.0.60.5”）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(*page, c.field, c.start);
        // Each case starts from its start value stored and no message, which also proves the
        // previous case's retype cleared its refusal.
        ASSERT_EQ(get(c.key), c.start);
        ASSERT_TRUE(page->lb_SettingMessage->text().isEmpty());
        // Calls the chosen setter through the member pointer on the page itself.
        if (c.given)
            (page.get()->*c.given)(c.text);
        else
            type(*page, c.field, c.text);
        EXPECT_EQ(get(c.key), c.kept);
        EXPECT_EQ(page->lb_SettingMessage->text(), c.message);
        // Only the speed field feeds the engine; for "90." the engine holds 90, the kept value.
        if (c.field == page->edit_LimitVelocity) {
            // The engine has the limit that is stored, never a refused one.
            EXPECT_FLOAT_EQ(engine.SpeedLimit(), c.kept.toFloat());
        }
        // The message stays while the field holds what its key cannot take.
        type(*page, page->lekey, "789");
        EXPECT_EQ(page->lb_SettingMessage->text(), c.message);
        // Retyping the start value stores it again and clears the message for the next case.
        type(*page, c.field, c.start);
    }
    // Refusals speak only through the label, never through a dialog.
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // A good value ends the message.
    type(*page, page->edit_ScannerIPFront, "127.0.60.6");
    EXPECT_TRUE(page->lb_SettingMessage->text().isEmpty());
}

// The unit name and line code are saved only by the button, into the SETTING table with the
// clock's time; refusals, a missing row and a failing statement are each checked against that
// table, the dialogs and the session.
TEST_F(SystemSettingPageTest, StationRowStoredWithItsTime)
{
    const auto page = makePage();
    // Counts stationRowChanged emissions across all the steps below.
    QSignalSpy changed(page.get(), &SystemSettingPage::stationRowChanged);
    const auto row = [] {
        QSqlQuery q;
        EXPECT_TRUE(q.exec("select id, dept, linecode, updatetime from SETTING"));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString());
        return rows;
    };
    // Snapshot that every refusal must leave unchanged.
    const QStringList seed = row();

    struct Refusal
    {
        const char* name;
        QString unit, lineCode, text;
    };
    // The line code needs exactly two letters, and the unit name must not be empty; each refusal
    // gives one box with its text.
    const Refusal refusals[] = {
        {"one letter", "城东检测站", "K", "检测线代号必须是两个字母"},
        {"no line code", "城东检测站", "", "检测线代号必须是两个字母"},
        {"no unit name", "", "KS", "请填写检测单位名称"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // Cleared each round so the count of one covers only this click.
        dialogs.boxes.clear();
        type(*page, page->edit_department, r.unit);
        type(*page, page->edit_linecode, r.lineCode);
        QTest::mouseClick(page->btnTab2_confirm, Qt::LeftButton);
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes[0].text, r.text);
        EXPECT_EQ(row(), seed);
    }
    // Digits are no letters: the field does not take them.
    type(*page, page->edit_linecode, "K1");
    EXPECT_EQ(page->edit_linecode->text(), "K");
    EXPECT_EQ(changed.count(), 0);

    dialogs.boxes.clear();
    type(*page, page->edit_department, "城东机动车检测站");
    type(*page, page->edit_linecode, "KS");
    QTest::mouseClick(page->btnTab2_confirm, Qt::LeftButton);
    // The row keeps its id and takes the clock's time to the minute; the session takes the new
    // unit name and line code.
    EXPECT_EQ(row(), QStringList{"2014|城东机动车检测站|KS|2026-03-02 14:05"});
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].kind, "information");
    EXPECT_EQ(dialogs.boxes[0].title, "提示");
    EXPECT_EQ(dialogs.boxes[0].text, "设置保存成功");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session.unitName, "城东机动车检测站");
    EXPECT_EQ(session.lineCode, "KS");

    // A database without the row gets it.
    QSqlQuery remove;
    // With the row gone and the clock a minute on, the same click inserts it again with the new
    // time.
    ASSERT_TRUE(remove.exec("delete from SETTING"));
    clock.advanceSeconds(60);
    QTest::mouseClick(page->btnTab2_confirm, Qt::LeftButton);
    EXPECT_EQ(row(), QStringList{"2014|城东机动车检测站|KS|2026-03-02 14:06"});

    // A statement that fails says so and leaves the session as it was.
    ASSERT_TRUE(remove.exec("drop table SETTING"));
    dialogs.boxes.clear();
    type(*page, page->edit_linecode, "ZZ");
    QTest::mouseClick(page->btnTab2_confirm, Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].kind, "warning");
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith("设置保存失败")) << dialogs.boxes[0].text.toStdString();
    // The typed "ZZ" does not reach the session; the count of two covers the insert and the failed
    // save together.
    EXPECT_EQ(session.lineCode, "KS");
    EXPECT_EQ(changed.count(), 2);
}

// Each path button opens one dialog of its kind and title, and the scripted answer lands in its
// field and key.
TEST_F(SystemSettingPageTest, PathButtonsAskThroughTheDialogs)
{
    const auto page = makePage();
    // Weighing on, so the data-file button is visible for click's assertion.
    click(*page, page->cb_MeasureWeight);
    struct Case
    {
        QToolButton* button;
        QString kind, title;
        QString answer;
        QLineEdit* field;
        QString key;
    };
    // Answers the scripted dialogs return, both inside the station folder.
    dialogs.folder = folder.file("command2");
    dialogs.fileName = folder.file("GetWeight/today.txt");
    const Case cases[] = {
        {page->tb_GetCommandFile, "folder", "指定指令缓存路径", dialogs.folder, page->edit_CommandFile,
         "V1.0/CommandNetFilePath"},
        {page->tb_GetImagePath, "folder", "选择文件夹", dialogs.folder, page->le_ImagePath, "V1.0/ImagePath"},
        {page->tb_GetDataFile, "file", "获得整备质量数据文件", dialogs.fileName, page->edit_WeigthDataFile,
         "V1.0/MeasureWeightFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        dialogs.boxes.clear();
        click(*page, c.button);
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes[0].kind, c.kind);
        EXPECT_EQ(dialogs.boxes[0].title, c.title);
        EXPECT_EQ(c.field->text(), c.answer);
        EXPECT_EQ(get(c.key), c.answer);
    }
    // Cancelled, nothing changes.
    dialogs.folder.clear();
    click(*page, page->tb_GetCommandFile);
    EXPECT_EQ(page->edit_CommandFile->text(), folder.file("command2"));
    EXPECT_EQ(get("V1.0/CommandNetFilePath"), folder.file("command2"));
}

// The engine takes each accepted keystroke's limit at once, and the stored key holds the same
// value for the engine's next start.
TEST_F(SystemSettingPageTest, SpeedLimitAndKingpinReachTheEngine)
{
    const auto page = makePage();
    type(*page, page->edit_LimitVelocity, "2000");
    EXPECT_FLOAT_EQ(engine.SpeedLimit(), 2000.0f);
    EXPECT_EQ(get("LED/LimitVelocity"), "2000");
    // The engine reads the stored limit again when it next starts the devices.
    EXPECT_FLOAT_EQ(config::SettingFloat(config::keys::engine::LimitVelocity), 2000.0f);

    // Without a measuring cycle the engine takes the switch as it is.
    engine.SetKingpinEnabled(false);
    click(*page, page->cb_MeasurePinPos);
    EXPECT_TRUE(engine.KingpinEnabled());
    click(*page, page->cb_MeasurePinPos);
    EXPECT_FALSE(engine.KingpinEnabled());
}

// With the window's measuring cycle, the switches re-evaluate the vehicle type shown at once: its
// value groups and, for trailers, the engine's kingpin flag.
TEST_F(SystemSettingPageTest, SwitchesReachTheMeasuringCycle)
{
    // The cycle is made before the page so effects already reach it when the page is built.
    workflow::MeasuringCycle& c = makeCycle();
    const auto page = makePage();
    QSignalSpy formChanged(&c, &workflow::MeasuringCycle::FormChanged);

    // A truck type, with a fender value typed beforehand to show that re-evaluation keeps operator
    // input.
    ASSERT_TRUE(c.VehicleTypeChange(QStringLiteral("H11 重型普通货车")));
    c.form().standard.leftFender.text = QStringLiteral("600");
    EXPECT_FALSE(c.form().sideBoardsShown);
    EXPECT_FALSE(c.form().cargoBoxShown);
    click(*page, page->cb_MeasureFender);
    EXPECT_TRUE(c.form().sideBoardsShown);
    EXPECT_TRUE(c.form().standard.leftFender.enabled);
    // What the operator typed stays.
    EXPECT_EQ(c.form().standard.leftFender.text, "600");
    click(*page, page->cb_MeasureCargobox);
    EXPECT_TRUE(c.form().cargoBoxShown);
    click(*page, page->cb_MeasureFender);
    EXPECT_FALSE(c.form().sideBoardsShown);
    // At least one FormChanged per switch click; GE allows further emissions.
    EXPECT_GE(formChanged.count(), 3);

    // A truck has no kingpin: the switch leaves the engine's flag off; a semi-trailer takes it.
    click(*page, page->cb_MeasurePinPos);
    EXPECT_FALSE(engine.KingpinEnabled());
    ASSERT_TRUE(c.VehicleTypeChange(QStringLiteral("B12 重型厢式半挂车")));
    EXPECT_TRUE(engine.KingpinEnabled());
    click(*page, page->cb_MeasurePinPos);
    EXPECT_FALSE(engine.KingpinEnabled());

    // Axle distances bring the start-axle selector of a trailer.
    EXPECT_FALSE(c.form().startAxleShown);
    click(*page, page->cb_MeasureAxisDistance);
    EXPECT_TRUE(c.form().startAxleShown);
    EXPECT_FALSE(page->axisDistanceFields()->isHidden());
}

TEST_F(SystemSettingPageTest, AutomaticMeasuringStartsAndStopsTheCycle)
{
    workflow::MeasuringCycle& c = makeCycle();
    const auto page = makePage();
    // Before the backgrounds are ready the switch only stores its key.
    click(*page, page->cb_AutoCheck);
    EXPECT_FALSE(c.autoCheckRunning());
    click(*page, page->cb_AutoCheck);

    // Once running with a built background, switching on starts automatic checking and announces
    // in a box that the system starts listening for control commands; last is used since earlier
    // boxes may exist.
    c.setSystemRunning(true);
    c.setBackgroundReady(workflow::MeasuringCycle::BackgroundSource::Built);
    click(*page, page->cb_AutoCheck);
    EXPECT_TRUE(c.autoCheckRunning());
    ASSERT_FALSE(dialogs.boxes.isEmpty());
    EXPECT_EQ(dialogs.boxes.last().text, "系统开始侦听控制指令");
    click(*page, page->cb_AutoCheck);
    EXPECT_FALSE(c.autoCheckRunning());
    EXPECT_EQ(get("V1.0/AutoCheck"), "0");
}

// The weighing device is started and stopped through the hook its owner fills; it reads while both
// switches are on, and its weights show in edit_Weight.
TEST_F(SystemSettingPageTest, WeighingSwitchesReachTheWeighingDevice)
{
    QList<std::pair<bool, bool>> calls;
    // Installed before the page, so every switch click reports both switch states to this
    // recorder.
    effects.weighing = [&](bool measureWeight, bool automaticReading) {
        calls.append({measureWeight, automaticReading});
    };
    const auto page = makePage();
    click(*page, page->cb_MeasureWeight);
    EXPECT_FALSE(page->weightFields()->isHidden());
    EXPECT_TRUE(page->cb_MeasureWeightAuto->isEnabled());
    click(*page, page->cb_MeasureWeightAuto);
    click(*page, page->cb_MeasureWeight);
    EXPECT_TRUE(page->weightFields()->isHidden());
    EXPECT_FALSE(page->cb_MeasureWeightAuto->isEnabled());
    // Weighing on gives (true,false), automatic on gives (true,true), and weighing off gives
    // (false,true): the automatic switch stays checked, though disabled, and its key stays "true".
    const QList<std::pair<bool, bool>> expected{{true, false}, {true, true}, {false, true}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(get("V1.0/MeasureWeight"), "false");
    EXPECT_EQ(get("V1.0/CheckWeight"), "true");

    // Weights arrive as integers and show as their decimal text.
    page->showWeight(12345);
    EXPECT_EQ(page->edit_Weight->text(), "12345");
}

// The real weighing device on the weighing twin's pseudo-terminal, wired as the window wires it.
TEST_F(SystemSettingPageTest, WeighingDeviceReadsWhileBothSwitchesAreOn)
{
    // The twin answers every reading with 1875, the value edit_Weight must show below.
    twins::WeightTwin twin(twins::WeightTwinOptions{20.0, {}, [](double) { return 1875; }});
    std::string error;
    ASSERT_TRUE(twin.openPty(error)) << error;
    twin.start();
    // The COM9 entry holds the pseudo-terminal path and the weighing port is set to 9, pairing the
    // device with the twin.
    ASSERT_TRUE(config::WriteSetting({config::Store::Ini, config::kSerialDevicesSection, "COM9"},
                                     QString::fromStdString(twin.ptyPath())));
    ASSERT_TRUE(config::WriteSetting(config::keys::user::WeightComPort.id, 9));

    aux::WeighingDevice scale;
    const auto page = makePage();
    // Wired as the window does, so the page's switches start and stop the scale and its weights
    // reach edit_Weight.
    ui::ConnectWeighingDevice(scale, effects, *page);
    click(*page, page->cb_MeasureWeight);
    // Weighing alone does not start reading; the automatic switch must be on as well.
    EXPECT_FALSE(scale.reading());
    click(*page, page->cb_MeasureWeightAuto);
    EXPECT_TRUE(scale.reading());
    // Waits up to five seconds for a reading to travel from the twin through the device to the
    // field.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->edit_Weight->text() == "1875"; }, 5000))
        << page->edit_Weight->text().toStdString();

    // Switching weighing off stops reading while the automatic key stays stored as "true".
    click(*page, page->cb_MeasureWeight);
    EXPECT_FALSE(scale.reading());
    EXPECT_EQ(get("V1.0/MeasureWeight"), "false");
    EXPECT_EQ(get("V1.0/CheckWeight"), "true");
}

} // namespace
