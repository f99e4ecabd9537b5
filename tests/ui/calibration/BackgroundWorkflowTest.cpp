// The window's background commands with the station's engine and scanners: against lanesim serve
// (its three scanners streaming on loopback in real time) for the builds and reads, without devices
// for what needs none. What the window would show is recorded from the workflow's announcements.
#include "ui/calibration/BackgroundWorkflow.h"
#include "apps/ProcessLines.h"
#include "config/StationPaths.h"
#include "drivers/scanners/LaneDevices.h"
#include "engine/Kestran.h"
#include "support/TempDir.h"
#include "sys/Tcp.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using calibration::BackgroundWorkflow;

namespace {

// Answers the questions as the test says and remembers every box.
class AnsweringDialogs : public workflow::Dialogs
{
public:
    bool answer = true;
    QStringList shown; // "title: text"

    void information(const QString& title, const QString& text) override { shown << title + ": " + text; }
    void warning(const QString& title, const QString& text) override { shown << title + ": " + text; }
    void critical(const QString& title, const QString& text) override { shown << title + ": " + text; }
    bool question(const QString& title, const QString& text) override
    {
        shown << title + ": " + text;
        return answer;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(const QString&, const QString&) override { return {}; }
};

// What the window shows, as the workflow announces it, in order.
struct Screen
{
    QStringList events;
    QString status;
    QString icon;
    QString leftLamp;
    QString rightLamp;
    bool measuringButtons = false;
    bool save = true;

    void watch(BackgroundWorkflow& w)
    {
        QObject::connect(&w, &BackgroundWorkflow::statusText, [this](const QString& t) {
            status = t;
            events << "status " + t;
        });
        QObject::connect(&w, &BackgroundWorkflow::backgroundIcon, [this](const QString& r) {
            icon = r;
            events << "icon " + r;
        });
        QObject::connect(&w, &BackgroundWorkflow::leftLamp, [this](const QString& r) {
            leftLamp = r;
            events << "left " + r;
        });
        QObject::connect(&w, &BackgroundWorkflow::rightLamp, [this](const QString& r) {
            rightLamp = r;
            events << "right " + r;
        });
        QObject::connect(&w, &BackgroundWorkflow::measuringButtonsEnabled, [this](bool on) {
            measuringButtons = on;
            events << QStringLiteral("measuring buttons %1").arg(on);
        });
        QObject::connect(&w, &BackgroundWorkflow::saveEnabled, [this](bool on) {
            save = on;
            events << QStringLiteral("save %1").arg(on);
        });
        QObject::connect(&w, &BackgroundWorkflow::automaticCycleReady,
                         [this] { events << "automatic cycle"; });
    }
};

const QString kGreenLamp = BackgroundWorkflow::kLampGreen;

// The station's engine and scanners in a working directory of its own, assembled as the station's
// owner of the engine does (the distance sensor and the light curtain are not needed here: the front
// scanner answers and the kingpin is off).
class BackgroundWorkflowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file(QStringLiteral("user")));
    }
    void TearDown() override
    {
        workflow.reset();
        kestran.reset();
        if (lanesim.state() != QProcess::NotRunning) {
            lanesim.write("quit\n");
            if (!lanesim.waitForFinished(5000))
                lanesim.kill();
        }
    }

    // lanesim serve on a free port, 100 scans a second, writing the station's INI file for its lane.
    void startLane(bool geometryBackground)
    {
        uint16_t port = 0;
        {
            sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
            port = sys::LocalPort(probe.get());
        }
        lanesim.start(QStringLiteral(KESTRAN_LANESIM), {"serve", "--port", QString::number(port), "--control",
                                                        "none", "--rate", "100", "--ini", dir.path()});
        ASSERT_TRUE(lanesim.waitForStarted(5000));
        ASSERT_EQ(testsupport::Json(testsupport::ReadLine(lanesim, QProcess::StandardOutput, 10))["event"]
                      .toString(),
                  "ready");
        QSettings(dir.file(QStringLiteral("RAR4ezerIdarav.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Calibration/HaveBK"), geometryBackground ? 1 : 0);
    }

    void assemble()
    {
        lane = scanners::MakeLaneDevices(locks, scanners::ScannerWaits::None());
        kestran = std::make_unique<engine::Kestran>();
        kestran->SetWaits(engine::ProcessWaits::None());
        kestran->SetImageDirectory({});
        kestran->SetDevices(std::move(lane.devices), &locks.passage);
        workflow = std::make_unique<BackgroundWorkflow>(*kestran, dialogs, session);
        workflow->connectScanners(lane.left, lane.right);
        screen.watch(*workflow);
    }

    void startDevices()
    {
        ASSERT_TRUE(kestran->SystemInit()) << kestran->InitError().toStdString();
        ASSERT_EQ(kestran->UpdateSystemState(), engine::kStateAcquiring);
    }

    bool waitForState(int state, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return kestran->UpdateSystemState() == state; }, ms);
    }

    testsupport::WorkingDir dir;
    QProcess lanesim;
    engine::PassageLocks locks;
    scanners::LaneDevices lane;
    std::unique_ptr<engine::Kestran> kestran;
    AnsweringDialogs dialogs;
    workflow::Session session;
    std::unique_ptr<BackgroundWorkflow> workflow;
    Screen screen;
};

TEST_F(BackgroundWorkflowTest, LiveScansMakeBothBackgroundsAndTheirFiles)
{
    startLane(false);
    assemble();
    startDevices();

    workflow->VSSystemBuildBackground();
    EXPECT_EQ(screen.events,
              (QStringList{"status 系统正在创建测量环境背景，请稍候...", "measuring buttons 0", "save 0"}));
    EXPECT_EQ(kestran->UpdateSystemState(), engine::kStateBuildingBackground);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // Reading the files now would replace the backgrounds under the build.
    screen.events.clear();
    EXPECT_FALSE(workflow->VSSystemReadBackground());
    EXPECT_TRUE(screen.events.isEmpty());
    EXPECT_EQ(kestran->UpdateSystemState(), engine::kStateBuildingBackground);

    // Ten seconds' worth of scans at 100 a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workflow->backgroundReady(); }, 30000));
    EXPECT_EQ(screen.leftLamp, kGreenLamp);
    EXPECT_EQ(screen.rightLamp, kGreenLamp);
    EXPECT_EQ(screen.icon, BackgroundWorkflow::kIconBackgroundReady);
    EXPECT_EQ(screen.status, QStringLiteral("创建测量环境背景成功..."));
    EXPECT_TRUE(screen.measuringButtons);
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Background/Left.bkg"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Background/Right.bkg"))));
    EXPECT_TRUE(waitForState(engine::kStateBackgroundReady));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // With a background ready the state is 6: another build is not started.
    screen.events.clear();
    workflow->VSSystemBuildBackground();
    EXPECT_TRUE(screen.events.isEmpty());

    // The saved files are read back.
    EXPECT_TRUE(workflow->VSSystemReadBackground());
    EXPECT_EQ(screen.events, (QStringList{"icon " + BackgroundWorkflow::kIconBackgroundReady,
                                          "status 读取测量环境背景成功...", "measuring buttons 1"}));
    EXPECT_EQ(kestran->SystemState(), engine::kStateBackgroundReady);

    // Measuring: reading the files would replace the backgrounds the pass is tested against.
    ASSERT_TRUE(kestran->StartMeasuring());
    ASSERT_EQ(kestran->UpdateSystemState(), engine::kStateMeasuring);
    screen.events.clear();
    EXPECT_FALSE(workflow->VSSystemReadBackground());
    EXPECT_TRUE(screen.events.isEmpty());
    EXPECT_EQ(kestran->UpdateSystemState(), engine::kStateMeasuring);
    EXPECT_TRUE(workflow->backgroundReady());
}

TEST_F(BackgroundWorkflowTest, AGeometryBackgroundArrivesQueuedAfterTheBuildsOwnSteps)
{
    startLane(true);
    assemble();
    startDevices();

    workflow->VSSystemBuildBackground();
    // The scanners computed their backgrounds inside the call; the window hears of it afterwards.
    EXPECT_EQ(screen.events,
              (QStringList{"status 系统正在创建测量环境背景，请稍候...", "measuring buttons 0", "save 0"}));
    EXPECT_FALSE(workflow->leftBackgroundOk());
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.events.mid(3), (QStringList{"left " + kGreenLamp, "right " + kGreenLamp,
                                                 "icon " + BackgroundWorkflow::kIconBackgroundReady,
                                                 "status 创建测量环境背景成功...", "measuring buttons 1"}));
    EXPECT_TRUE(workflow->backgroundReady());
    EXPECT_EQ(kestran->UpdateSystemState(), engine::kStateBackgroundReady);
}

TEST_F(BackgroundWorkflowTest, AfterARestartABackgroundIsRebuiltOnlyWhenTheOperatorAgrees)
{
    startLane(true);
    assemble();
    startDevices();
    workflow->VSSystemBuildBackground();
    QCoreApplication::processEvents();
    ASSERT_TRUE(workflow->backgroundReady());

    // Stopping and starting the devices keeps the window's background flag; the engine is in state 3.
    kestran->Shutdown();
    startDevices();
    ASSERT_TRUE(workflow->backgroundReady());

    screen.events.clear();
    dialogs.answer = false;
    workflow->VSSystemBuildBackground();
    EXPECT_EQ(dialogs.shown, (QStringList{"请确认: 系统测量环境背景已建立过，是否重新建立？"}));
    EXPECT_TRUE(screen.events.isEmpty());
    EXPECT_TRUE(workflow->backgroundReady());
    EXPECT_EQ(kestran->UpdateSystemState(), engine::kStateAcquiring);

    dialogs.answer = true;
    workflow->VSSystemBuildBackground();
    EXPECT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(screen.events.first(), "icon " + BackgroundWorkflow::kIconNoBackground);
    QCoreApplication::processEvents();
    EXPECT_TRUE(workflow->backgroundReady());
    EXPECT_EQ(screen.icon, BackgroundWorkflow::kIconBackgroundReady);

    // Driven by the control host: rebuilt without a question.
    session.remoteControl = true;
    kestran->Shutdown();
    startDevices();
    screen.events.clear();
    workflow->VSSystemBuildBackground();
    EXPECT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(screen.events.first(), "icon " + BackgroundWorkflow::kIconNoBackground);
    EXPECT_FALSE(workflow->backgroundReady());
    QCoreApplication::processEvents();
    EXPECT_TRUE(workflow->backgroundReady());
}

TEST_F(BackgroundWorkflowTest, WithAutomaticMeasuringTheHostIsAnnouncedAlsoInRemoteControl)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, config::kOrganisation, config::kApplication)
        .setValue(QStringLiteral("V1.0/AutoCheck"), 1);
    session.remoteControl = true;
    startLane(true);
    assemble();
    startDevices();
    workflow->VSSystemBuildBackground();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shown, (QStringList{"提示: 系统开始侦听控制指令"}));
    EXPECT_EQ(screen.events.last(), "automatic cycle");
}

TEST_F(BackgroundWorkflowTest, ABuildNeedsRunningDevices)
{
    assemble(); // devices not started: system state 1
    workflow->VSSystemBuildBackground();
    EXPECT_TRUE(screen.events.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(kestran->SystemState(), engine::kStateIdle);
}

TEST_F(BackgroundWorkflowTest, MissingFilesAreReportedAndClearTheBackground)
{
    assemble();
    workflow->RightBackgroundOk();
    workflow->LeftBackgroundOk(); // a background ready, as after a build
    ASSERT_TRUE(workflow->backgroundReady());
    screen.events.clear();
    EXPECT_FALSE(workflow->VSSystemReadBackground());
    EXPECT_EQ(screen.events, (QStringList{"icon " + BackgroundWorkflow::kIconNoBackground,
                                          "status 读取测量环境背景失败，请确认已保存背景数据"}));
    EXPECT_FALSE(workflow->backgroundReady());
    EXPECT_EQ(kestran->SystemState(), 7);
}

TEST_F(BackgroundWorkflowTest, OneSideAloneLeavesTheBuildingText)
{
    assemble();
    screen.status = BackgroundWorkflow::kBuilding;
    workflow->LeftBackgroundOk();
    EXPECT_EQ(screen.events, (QStringList{"left " + kGreenLamp}));
    EXPECT_EQ(screen.status, BackgroundWorkflow::kBuilding);
    EXPECT_FALSE(workflow->backgroundReady());
    EXPECT_FALSE(screen.measuringButtons);
    workflow->RightBackgroundOk();
    EXPECT_TRUE(workflow->backgroundReady());
    EXPECT_EQ(screen.status, BackgroundWorkflow::kBuilt);
}

} // namespace
