// The program from its start: the database box, the daily counter, the update hand-over, the login
// dialog and the main window, each way out with its exit status.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "startup/RunStation.h"
#include "startup/SystemForLaser.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "support/TempDir.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The path of the updater's twin program, set by a build macro.
const QString kLanesim = QStringLiteral(KESTRAN_LANESIM);

// Calls `act` with each top-level widget of type W as soon as one is up, until `act` returns true. The
// watch belongs to `owner` (it may never see one).
template <typename W> void whenUp(QObject& owner, std::function<bool(W&)> act)
{
    // The timer is parented to owner, so a watch that never matches is deleted together with the
    // fixture's watches object.
    auto* poll = new QTimer(&owner);
    // poll and act are captured by value, because the slot keeps running after whenUp has
    // returned.
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<W*>(w);
            // Widgets that exist but are not visible are skipped. If act returns false, polling
            // goes on, and later ticks offer the widget again.
            if (found && found->isVisible() && act(*found)) {
                poll->stop();
                // deleteLater rather than delete, because this code runs inside the timer's own
                // timeout slot.
                poll->deleteLater();
                return;
            }
        }
    });
    // Ticks every 20 ms, and only while an event loop spins. StartStation's dialogs and windows
    // provide that loop.
    poll->start(20);
}

class StartStationTest : public ::testing::Test
{
protected:
    // Message boxes go to scripted dialogs, time comes from a fixed clock, and pauses and device
    // waits are zero. updaterFolder is left unset, so no update is offered unless a test sets one.
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        options.dialogs = &dialogs;
        options.clock = &clock;
        options.pauses = ui::StationPauses::None();
        options.deviceWaits = gate::GateWaits::None();
        options.updaterExitPauseMs = 0;
        startup::UpdaterSettings updater;
        updater.localVersionFile = folder.file("station/update.xml");
        updater.handoverTimeoutMs = 5000;
        updater.handoverRetryMs = 50;
        options.updater = updater;
    }
    // Closes the shared database connection so the next test's folder can open its own.
    void TearDown() override { testsupport::StationFolder::closeDatabase(); }

    testsupport::StationFolder folder;
    QObject watches;
    testsupport::ScriptedDialogs dialogs;
    // StartStation reads this clock. LeavingTheLogin expects 2024-05-06 to be stored as the
    // current date.
    sys::FixedWallClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 0))};
    startup::StartupOptions options;
};

TEST_F(StartStationTest, NoDatabaseFolderShowsTheBoxAndEndsWithStatusOne)
{
    testsupport::WorkingDir elsewhere; // no "../database" next to it
    bool loginShown = false;
    whenUp<startup::SystemForLaser>(watches, [&](startup::SystemForLaser& d) {
        loginShown = true;
        d.reject();
        return true;
    });
    // The login watch is only a guard. If the login appeared, it would be rejected so the run
    // still ends, and loginShown records that it was seen.
    EXPECT_EQ(startup::StartStation(options), 1);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].kind, "fatal");
    EXPECT_EQ(dialogs.boxes[0].title, "无法打开数据库");
    EXPECT_FALSE(loginShown);
}

TEST_F(StartStationTest, LeavingTheLoginEndsWithStatusZero)
{
    whenUp<startup::SystemForLaser>(watches, [](startup::SystemForLaser& d) {
        // A queued click runs from the dialog's own event loop after the watch has returned, not
        // inside the timer slot.
        QMetaObject::invokeMethod(d.btn_cancel, "click", Qt::QueuedConnection);
        return true;
    });
    EXPECT_EQ(startup::StartStation(options), 0);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    // The start-up's own records: today and its first counter, and the program's folder.
    EXPECT_EQ(config::SettingDate(config::keys::user::CurrentDate), QDate(2024, 5, 6));
    // The first start of a day starts the counter at 1.
    EXPECT_EQ(config::SettingInt(config::keys::user::SerialNumber), 1);
    EXPECT_EQ(config::SettingText(config::keys::user::CurrentPath), QCoreApplication::applicationDirPath());
}

TEST_F(StartStationTest, LoginShowsTheWindowAndItsExitEndsTheProgram)
{
    whenUp<startup::SystemForLaser>(watches, [](startup::SystemForLaser& d) {
        d.username->setText(QStringLiteral("admin"));
        d.passwd->setText(QStringLiteral("kestran-admin"));
        QMetaObject::invokeMethod(d.btn_login, "click", Qt::QueuedConnection);
        return true;
    });
    QString surveyor;
    // A second watch for the main window. It reads the surveyor label, then queues ExitSystem,
    // which asks the scripted question.
    whenUp<ui::NoFramMain>(watches, [&](ui::NoFramMain& w) {
        surveyor = w.form().le_surveyor->text();
        QMetaObject::invokeMethod(&w, "ExitSystem", Qt::QueuedConnection);
        return true;
    });
    // The single scripted "yes" confirms the exit question.
    dialogs.answers = {true};
    EXPECT_EQ(startup::StartStation(options), 0);
    EXPECT_EQ(surveyor, "测量员：admin");
    ASSERT_EQ(dialogs.count("question"), 1);
    EXPECT_EQ(dialogs.boxes.last().text, "您确认要退出本系统吗？");
}

TEST_F(StartStationTest, UpdaterHandOverEndsWithoutALogin)
{
    // Listening on port 0 gets a port chosen by the system. The probe is closed so the twin can
    // bind that port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString updaterFolder = folder.file("updater");
    QDir().mkpath(updaterFolder + "/tmp");
    // The local stamp (2024-01-01 08:00) is older than the downloaded one (2024-05-06 12:00), so a
    // newer version is found and the confirm box is asked.
    testsupport::WriteFile(folder.file("station/update.xml"), "<u><version>202401010800</version></u>");
    testsupport::WriteFile(updaterFolder + "/tmp/update.xml", "<u><version>202405061200</version></u>");
    const QString program = updaterFolder + "/autoUpdate";
    // The twin's output goes to updater.out in its working directory. The test reads that file
    // from the updater folder, so it expects the program to be started there.
    testsupport::WriteFile(program, "#!/bin/sh\nexec '" + kLanesim.toLocal8Bit() +
                                        "' updater --once --listen 127.0.0.1:" + QByteArray::number(port) +
                                        " > updater.out\n");
    // The owner execute bit is added so the start-up can launch the script.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    options.updater->updaterFolder = updaterFolder;
    options.updater->handoverPort = port;

    bool loginShown = false;
    whenUp<startup::SystemForLaser>(watches, [&](startup::SystemForLaser& d) {
        loginShown = true;
        d.reject();
        return true;
    });
    dialogs.answers = {true};
    // The "yes" to the update question ends the start with status 0, before any login.
    EXPECT_EQ(startup::StartStation(options), 0);
    EXPECT_FALSE(loginShown);
    ASSERT_EQ(dialogs.count("confirm"), 1);
    // The twin reports the connection once it has taken it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile out(updaterFolder + "/updater.out");
            return out.open(QIODevice::ReadOnly) && out.readAll().contains("{\"event\":\"handover\"}");
        },
        5000));
}

} // namespace
