// The LED screen as the window drives it: the serial controller against the LED twin on a
// pseudo-terminal, the vendor-library controller against the twin library.
#include "devices/aux/LedScreen.h"
#include "drivers/SerialTestSupport.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "twins/LedTwin.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

using aux::LedScreen;

// Port number that SetUp maps to the twin's pseudo-terminal and that screen() puts in the options;
// both must use the same number or the controller opens a path the twin is not on.
constexpr int kPort = 4;

// One frame the twin showed, flattened for comparison: the target line, its text (emptied when the
// frame only blanks the line), the blank flag and the parameter b.
struct Line
{
    int line;
    QString text;
    bool blank;
    int b; // the display parameter that tells the greeting set (1) from the waiting set (3)
};

class SerialLedScreenTest : public ::testing::Test
{
protected:
    // The pty is opened and the twin started before the port is mapped, so a controller built
    // afterwards finds a live path; a failed open stops the test here with the twin's error text.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(twin_.openPty(error)) << error;
        twin_.start();
        serialtest::MapComPort(kPort, twin_.ptyPath());
    }

    // Pauses default to None so each message's frames go out back to back; only the timer test
    // passes real pauses.
    std::unique_ptr<LedScreen> screen(aux::LedPauses pauses = aux::LedPauses::None())
    {
        LedScreen::Options o;
        o.kind = LedScreen::Kind::Serial;
        o.port = kPort;
        o.pauses = pauses;
        return std::make_unique<LedScreen>(o);
    }

    // The frames the twin has shown since the last call, once `count` have come.
    std::vector<Line> shown(size_t count)
    {
        // Waits with a limit of 5.0 for `count` frames past `seen_`, then returns every frame past
        // `seen_`, so extra frames come back too and a timeout gives fewer; ExpectMessage's size
        // check catches both.
        serialtest::WaitFor([&] { return size_t(twin_.framesShown()) >= seen_ + count; }, 5.0);
        std::vector<Line> lines;
        const auto all = twin_.shown();
        for (size_t i = seen_; i < all.size(); ++i)
            lines.push_back(
                {all[i].line(), all[i].blank() ? QString() : all[i].text, all[i].blank(), all[i].b});
        // Later calls start after everything returned here, so each message is checked alone.
        seen_ = all.size();
        return lines;
    }

    testsupport::WorkingDir dir_;
    twins::LedTwin twin_;
    size_t seen_ = 0;
};

// Both lines blanked, then line 1, then line 2 with the parameter set of the moment.
void ExpectMessage(const std::vector<Line>& lines, const QString& line1, const QString& line2, int line2Set)
{
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].blank && lines[0].line == 1);
    EXPECT_TRUE(lines[1].blank && lines[1].line == 2);
    EXPECT_EQ(lines[2].line, 1);
    EXPECT_EQ(lines[2].text, line1);
    EXPECT_EQ(lines[3].line, 2);
    EXPECT_EQ(lines[3].text, line2);
    EXPECT_EQ(lines[3].b, line2Set);
}

TEST_F(SerialLedScreenTest, EveryMomentShowsItsLines)
{
    auto led = screen();
    QSignalSpy status(led.get(), &LedScreen::statusText);
    // Greeting and measuring use set 1; waiting, results and over-speed use set 3.
    constexpr int greeting = 1, waiting = 3;
    led->greet();
    ExpectMessage(shown(4), "车辆尺寸测量系统", "   欢迎您！  ", greeting);
    led->showWaiting(QStringLiteral("豫A12345"));
    ExpectMessage(shown(4), "号牌豫A12345", "测量即将开始,请等待测量指令", waiting);
    led->showMeasuring(QStringLiteral("粤Z1234港"));
    ExpectMessage(shown(4), "号牌粤Z1234港", "请注意控制车速!", greeting);

    aux::LedResult result{12000, 2550, 3990, 0, true, false};
    led->showResult(result);
    ExpectMessage(shown(4), "测量结果:不合格", "整车长:12000mm,宽:2550mm,高:3990mm.", waiting);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("测量结果:不合格"));
    result.outlinePassed = true;
    led->showResult(result);
    ExpectMessage(shown(4), "测量结果:合格", "整车长:12000mm,宽:2550mm,高:3990mm.", waiting);
    // Without the verdict nothing goes to the status line.
    result.notShowResult = 1;
    led->showResult(result);
    ExpectMessage(shown(4), "  测量结果:  ", "整车长:12000mm,宽:2550mm,高:3990mm.", waiting);
    EXPECT_EQ(status.count(), 2);

    led->showOverSpeed();
    ExpectMessage(shown(4), "  测量不成功:  ", "超过限定车速", waiting);
    led->farewell();
    ExpectMessage(shown(4), "车辆尺寸测量系统", "   欢迎您！  ", greeting);
    EXPECT_EQ(twin_.framesBroken(), 0);
    EXPECT_EQ(twin_.lines()[0], QStringLiteral("车辆尺寸测量系统"));
}

TEST_F(SerialLedScreenTest, PausesAreTimersNotSleeps)
{
    // Non-zero pauses make the controller queue frames behind timers instead of blocking the
    // caller.
    auto led = screen({20, 40});
    led->greet();
    led->showWaiting(QStringLiteral("豫A12345"));
    // Only the first blanking frame is written at once; the rest follow from the event loop, in order.
    EXPECT_FALSE(led->serial()->idle());
    EXPECT_EQ(led->serial()->framesWritten(), 1);
    QSignalSpy idle(led->serial(), &aux::SerialLed::idleAgain);
    ASSERT_TRUE(testsupport::WaitForCount(idle, 1));
    EXPECT_EQ(led->serial()->framesWritten(), 8);
    const auto lines = shown(8);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[7].text, QStringLiteral("测量即将开始,请等待测量指令"));

    // The way out writes what waits before returning.
    led->showMeasuring(QStringLiteral("X"));
    led->farewell();
    EXPECT_TRUE(led->serial()->idle());
    EXPECT_EQ(led->serial()->framesWritten(), 16);
}

TEST_F(SerialLedScreenTest, PortThatCannotOpenLeavesTheScreenSilent)
{
    // The port is remapped before the screen is built, so its open fails; later calls then write
    // nothing and emit no status.
    serialtest::MapComPort(kPort, "/dev/kestran-no-such-port");
    auto led = screen();
    QSignalSpy status(led.get(), &LedScreen::statusText);
    led->greet();
    led->showWaiting(QStringLiteral("A"));
    EXPECT_FALSE(led->serial()->isOpen());
    EXPECT_EQ(status.count(), 0);
    // Gives any stray write time to reach the twin before checking that it saw none.
    testsupport::Settle(100);
    EXPECT_EQ(twin_.framesShown(), 0);

    LedScreen::Options none;
    // Type 3 maps to Kind::None; calls on such a screen must do nothing.
    none.kind = LedScreen::KindOfType(3);
    LedScreen nothing(none);
    nothing.greet();
    nothing.showOverSpeed();
    EXPECT_EQ(nothing.kind(), LedScreen::Kind::None);
}

TEST_F(SerialLedScreenTest, SettingsChooseTheController)
{
    // LEDType 2 selects the serial controller, as the kind check below confirms.
    serialtest::SetIni("LED", "LEDType", "2");
    serialtest::SetIni("LED", "LEDPort", QString::number(kPort));
    serialtest::SetIni("LED", "LEDBaudrate", "9600");
    LedScreen::Options options = LedScreen::OptionsFromSettings();
    EXPECT_EQ(options.baudRate, 9600);
    // Settings supply no pauses, so they are set to None here to keep frames back to back.
    options.pauses = aux::LedPauses::None();
    LedScreen led(options);
    EXPECT_EQ(led.kind(), LedScreen::Kind::Serial);
    led.greet();
    // The port is opened by the first message, not by the constructor.
    EXPECT_EQ(led.serial()->isOpen(), true);
    ExpectMessage(shown(4), "车辆尺寸测量系统", "   欢迎您！  ", 1);
}

// The twin library appends one JSON line per call to a log and refuses the calls it is told to.
class LibraryLedScreenTest : public ::testing::Test
{
protected:
    // The log path goes into the environment before any screen loads the twin library; clearing
    // the refusal keeps one test's refusals out of the next.
    void SetUp() override
    {
        log_ = dir_.file(QStringLiteral("calls.jsonl"));
        qputenv("KESTRAN_LED_LIBRARY_LOG", log_.toLocal8Bit());
        qunsetenv("KESTRAN_LED_LIBRARY_REFUSE");
    }
    void TearDown() override
    {
        qunsetenv("KESTRAN_LED_LIBRARY_LOG");
        qunsetenv("KESTRAN_LED_LIBRARY_REFUSE");
    }

    // The twin library fails the named calls; tests clear the variable again to let them through.
    static void refuse(const char* calls) { qputenv("KESTRAN_LED_LIBRARY_REFUSE", calls); }

    // The default path is the twin library supplied at build time.
    std::unique_ptr<LedScreen> screen(const QString& path = QStringLiteral(KESTRAN_LED_LIBRARY_TWIN))
    {
        LedScreen::Options o;
        o.kind = LedScreen::Kind::Library;
        o.libraryPath = path;
        return std::make_unique<LedScreen>(o);
    }

    // The calls since the last look.
    std::vector<QJsonObject> calls()
    {
        // Re-reads the whole log on each call and returns only the entries past `seen_`; a missing
        // log gives an empty list, and min keeps the start offset in range if the log is shorter
        // than before.
        QFile file(log_);
        std::vector<QJsonObject> all;
        if (file.open(QIODevice::ReadOnly))
            while (!file.atEnd())
                all.push_back(QJsonDocument::fromJson(file.readLine()).object());
        std::vector<QJsonObject> fresh(all.begin() + long(std::min(seen_, all.size())), all.end());
        seen_ = all.size();
        return fresh;
    }

    static QStringList names(const std::vector<QJsonObject>& calls)
    {
        QStringList n;
        for (const QJsonObject& c : calls)
            n << c["call"].toString();
        return n;
    }

    testsupport::WorkingDir dir_;
    QString log_;
    size_t seen_ = 0;
};

// The order of calls for every message; the refusal cases cut this list at the refused call.
const QStringList kShowCalls = {"User_CloseScreen", "User_DelAllProgram", "User_AddProgram", "User_AddText",
                                "User_SendToScreen"};

TEST_F(LibraryLedScreenTest, TextsGoThroughTheFiveCalls)
{
    auto led = screen();
    QSignalSpy status(led.get(), &LedScreen::statusText);
    led->greet();
    EXPECT_TRUE(led->libraryScreenInUse());
    auto greeting = calls();
    ASSERT_EQ(names(greeting), kShowCalls);
    // Index 2 is User_AddProgram: it does not wait for the end and plays for 10 seconds.
    EXPECT_EQ(greeting[2]["waitToEnd"].toInt(), 0);
    EXPECT_EQ(greeting[2]["playSeconds"].toInt(), 10);
    const QJsonObject text = greeting[3];
    EXPECT_EQ(text["text"].toString(), QStringLiteral("车辆外廓尺寸自动测量系统\n欢迎使用！"));
    // User_AddText targets the program handle that User_AddProgram returned.
    EXPECT_EQ(text["program"].toInt(), greeting[2]["result"].toInt());
    // The full layout of the greeting text; the name is streamed on failure so a mismatch names
    // its field.
    const std::pair<const char*, int> item[] = {
        {"x", 0},           {"y", 0},         {"width", 128},   {"height", 48},    {"frameMode", 0},
        {"frameColour", 0}, {"fontSize", 12}, {"bold", 0},      {"italic", 0},     {"underline", 0},
        {"colour", 0xFFFF}, {"hAlign", 1},    {"vAlign", 0},    {"rowSpacing", 0}, {"actionType", 0},
        {"actionSpeed", 4}, {"clear", 0},     {"holdTime", 10}, {"clearSpeed", 4}, {"clearAction", 0},
        {"frameTime", 10}};
    for (const auto& [name, value] : item)
        EXPECT_EQ(text[name].toInt(), value) << name;
    EXPECT_EQ(text["fontName"].toString(), QString());
    for (const QJsonObject& c : greeting)
        EXPECT_EQ(c["card"].toInt(), 1);

    // Later messages change only the text, font size and action type; measuring uses font 16, the
    // others 12.
    struct Moment
    {
        const char* name;
        std::function<void()> show;
        QString text;
        int fontSize, actionType;
    } moments[] = {
        {"waiting", [&] { led->showWaiting("豫A1"); }, "\n请在停车线前停车\n等待测量指令", 12, 1},
        {"measuring", [&] { led->showMeasuring("豫A1"); }, "\n请控制车速!", 16, 1},
        {"result",
         [&] {
             // Through the library, only the dimensions line is shown.
             led->showResult({9600, 2500, 3200, 0, true, true});
         },
         "整车长:9600mm,宽:2500mm,高:3200mm.", 12, 1},
        {"over-speed", [&] { led->showOverSpeed(); }, "超过限定车速", 12, 1},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        m.show();
        const auto c = calls();
        ASSERT_EQ(names(c), kShowCalls);
        EXPECT_EQ(c[3]["text"].toString(), m.text);
        EXPECT_EQ(c[3]["fontSize"].toInt(), m.fontSize);
        EXPECT_EQ(c[3]["actionType"].toInt(), m.actionType);
    }
    // The verdict goes to the status line from the serial screen only.
    EXPECT_EQ(status.count(), 0);
    led->farewell();
    // farewell only closes the screen; it sends no text.
    EXPECT_EQ(names(calls()), QStringList{"User_CloseScreen"});
}

TEST_F(LibraryLedScreenTest, RefusalsReachTheStatusLine)
{
    // Each refused call is still logged, and the calls after it are not; a refused
    // User_DelAllProgram ends the sequence without any status.
    struct Case
    {
        const char* refused;
        QStringList calls;
        QString status; // empty: none
    } cases[] = {
        {"User_AddText", kShowCalls.mid(0, 4), "Led文本数据提交失败！"},
        {"User_SendToScreen", kShowCalls, "Led数据发送失败！"},
        // Nothing is sent and nothing said.
        {"User_DelAllProgram", kShowCalls.mid(0, 2), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        // A fresh screen per case whose greeting succeeds before the refusal is set; calls() then
        // drops the greeting's entries.
        auto led = screen();
        led->greet();
        calls();
        refuse(c.refused);
        // The spy is made after the greeting, so it counts only the over-speed message's status.
        QSignalSpy status(led.get(), &LedScreen::statusText);
        led->showOverSpeed();
        EXPECT_EQ(names(calls()), c.calls);
        ASSERT_EQ(status.count(), c.status.isEmpty() ? 0 : 1);
        if (!c.status.isEmpty()) {
            EXPECT_EQ(status.at(0).at(0).toString(), c.status);
        }
        // Lifted so the next case's greeting succeeds.
        qunsetenv("KESTRAN_LED_LIBRARY_REFUSE");
    }
}

TEST_F(LibraryLedScreenTest, FailedGreetingLeavesTheScreenAlone)
{
    // A failed greeting leaves the screen unused: it reports once, and later messages make no
    // library calls even after the refusal is lifted.
    refuse("User_SendToScreen");
    auto led = screen();
    QSignalSpy status(led.get(), &LedScreen::statusText);
    led->greet();
    EXPECT_FALSE(led->libraryScreenInUse());
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("Led数据发送失败！"));
    calls();
    qunsetenv("KESTRAN_LED_LIBRARY_REFUSE");
    led->showWaiting("A");
    led->showResult({1, 2, 3, 0, true, true});
    led->farewell();
    EXPECT_TRUE(calls().empty());
}

TEST_F(LibraryLedScreenTest, MissingLibraryIsReportedOnce)
{
    // A library path that does not exist: several messages and a second greeting still give one
    // report and no logged calls.
    auto led = screen(dir_.file(QStringLiteral("no-such-led-library")));
    QSignalSpy status(led.get(), &LedScreen::statusText);
    led->greet();
    led->showWaiting("A");
    led->greet();
    led->farewell();
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("LED屏控制库无法加载，LED屏不显示"));
    EXPECT_FALSE(led->libraryScreenInUse());
    EXPECT_TRUE(calls().empty());
}

} // namespace
