// The window's background commands with the station's engine and scanners: against lanesim serve
// (its three scanners streaming on loopback in real time) for the builds and reads, without devices
// for what needs none. What the window would show is recorded from the workflow's announcements.
#include "ui/calibration/BackgroundWorkflow.h"
#include "apps/ProcessLines.h"
#include "config/StationPaths.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "sys/Tcp.h"
#include "workflow/Session.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using calibration::BackgroundWorkflow;

namespace {

// What the window shows, as the workflow announces it, in order, and the station's background flag
// (the measuring cycle keeps it in the window).
struct Screen
{
    QStringList events;
    QString status;
    bool ready = false;
    bool leftLamp = false;
    bool rightLamp = false;
    bool measuringButtons = false;
    bool save = true;

    void watch(BackgroundWorkflow& w)
    {
        QObject::connect(&w, &BackgroundWorkflow::statusText, [this](const QString& t) {
            status = t;
            events << "status " + t;
        });
        QObject::connect(&w, &BackgroundWorkflow::backgroundMade, [this](bool fromFiles) {
            ready = true;
            events << (fromFiles ? "ready from the files" : "ready");
        });
        QObject::connect(&w, &BackgroundWorkflow::backgroundCleared, [this] {
            ready = false;
            events << "cleared";
        });
        QObject::connect(&w, &BackgroundWorkflow::leftLampGreen, [this] {
            leftLamp = true;
            events << "left green";
        });
        QObject::connect(&w, &BackgroundWorkflow::rightLampGreen, [this] {
            rightLamp = true;
            events << "right green";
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

// The station's engine and devices in a working directory of its own, as the window has them.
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
        lane.reset();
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
        lane = std::make_unique<gate::GateDevices>(gate::GateWaits::None());
        kestran = &lane->kestran();
        kestran->SetImageDirectory({});
        workflow =
            std::make_unique<BackgroundWorkflow>(*kestran, dialogs, session, [this] { return screen.ready; });
        workflow->connectScanners(lane->left(), lane->right());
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
    std::unique_ptr<gate::GateDevices> lane;
    engine::Kestran* kestran = nullptr;
    testsupport::ScriptedDialogs dialogs;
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
    EXPECT_EQ(screen.events, (QStringList{"cleared", "status 系统正在创建测量环境背景，请稍候...",
                                          "measuring buttons 0", "save 0"}));
    EXPECT_EQ(kestran->UpdateSystemState(), engine::kStateBuildingBackground);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // Reading the files now would replace the backgrounds under the build.
    screen.events.clear();
    EXPECT_FALSE(workflow->VSSystemReadBackground());
    EXPECT_TRUE(screen.events.isEmpty());
    EXPECT_EQ(kestran->UpdateSystemState(), engine::kStateBuildingBackground);

    // Ten seconds' worth of scans at 100 a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workflow->backgroundReady(); }, 30000));
    EXPECT_TRUE(screen.leftLamp);
    EXPECT_TRUE(screen.rightLamp);
    EXPECT_EQ(screen.status, QStringLiteral("创建测量环境背景成功..."));
    EXPECT_TRUE(screen.measuringButtons);
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Background/Left.bkg"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Background/Right.bkg"))));
    EXPECT_TRUE(waitForState(engine::kStateBackgroundReady));
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // With a background ready the state is 6: another build is not started.
    screen.events.clear();
    workflow->VSSystemBuildBackground();
    EXPECT_TRUE(screen.events.isEmpty());

    // The saved files are read back.
    EXPECT_TRUE(workflow->VSSystemReadBackground());
    EXPECT_EQ(screen.events,
              (QStringList{"ready from the files", "status 读取测量环境背景成功...", "measuring buttons 1"}));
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
    EXPECT_EQ(screen.events, (QStringList{"cleared", "status 系统正在创建测量环境背景，请稍候...",
                                          "measuring buttons 0", "save 0"}));
    EXPECT_FALSE(workflow->leftBackgroundOk());
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.events.mid(4), (QStringList{"left green", "right green", "ready",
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
    dialogs.otherwise = false;
    workflow->VSSystemBuildBackground();
    EXPECT_EQ(dialogs.shown(), (QStringList{"question|请确认|系统测量环境背景已建立过，是否重新建立？"}));
    EXPECT_TRUE(screen.events.isEmpty());
    EXPECT_TRUE(workflow->backgroundReady());
    EXPECT_EQ(kestran->UpdateSystemState(), engine::kStateAcquiring);

    dialogs.otherwise = true;
    workflow->VSSystemBuildBackground();
    EXPECT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(screen.events.first(), "cleared");
    QCoreApplication::processEvents();
    EXPECT_TRUE(workflow->backgroundReady());

    // Driven by the control host: rebuilt without a question.
    session.remoteControl = true;
    kestran->Shutdown();
    startDevices();
    screen.events.clear();
    workflow->VSSystemBuildBackground();
    EXPECT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(screen.events.first(), "cleared");
    EXPECT_FALSE(workflow->backgroundReady());
    QCoreApplication::processEvents();
    EXPECT_TRUE(workflow->backgroundReady());
}

// The automatic cycle starts (the window's cycle tells the operator, or the status line under remote
// control): no box of the background commands stands in the way of an unattended lane.
TEST_F(BackgroundWorkflowTest, WithAutomaticMeasuringTheAutomaticCycleStarts)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, config::kOrganisation, config::kApplication)
        .setValue(QStringLiteral("V1.0/AutoCheck"), 1);
    session.remoteControl = true;
    startLane(true);
    assemble();
    startDevices();
    workflow->VSSystemBuildBackground();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(screen.events.last(), "automatic cycle");
}

TEST_F(BackgroundWorkflowTest, ABuildNeedsRunningDevices)
{
    assemble(); // devices not started: system state 1
    workflow->VSSystemBuildBackground();
    EXPECT_TRUE(screen.events.isEmpty());
    EXPECT_TRUE(dialogs.shown().isEmpty());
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
    EXPECT_EQ(screen.events, (QStringList{"cleared", "status 读取测量环境背景失败，请确认已保存背景数据"}));
    EXPECT_FALSE(workflow->backgroundReady());
    EXPECT_EQ(kestran->SystemState(), 7);
}

TEST_F(BackgroundWorkflowTest, OneSideAloneLeavesTheBuildingText)
{
    assemble();
    screen.status = BackgroundWorkflow::kBuilding;
    workflow->LeftBackgroundOk();
    EXPECT_EQ(screen.events, (QStringList{"left green"}));
    EXPECT_EQ(screen.status, BackgroundWorkflow::kBuilding);
    EXPECT_FALSE(workflow->backgroundReady());
    EXPECT_FALSE(screen.measuringButtons);
    workflow->RightBackgroundOk();
    EXPECT_TRUE(workflow->backgroundReady());
    EXPECT_EQ(screen.status, BackgroundWorkflow::kBuilt);
}

} // namespace
