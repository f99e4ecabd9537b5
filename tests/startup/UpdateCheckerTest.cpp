// The update check against the updater's twin (lanesim updater): version files, the question, starting
// the updater and the hand-over on its local port.
#include "startup/UpdateChecker.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The path of the updater's twin program, set by a build macro.
const QString kLanesim = QStringLiteral(KESTRAN_LANESIM);

// Asking for port 0 makes the system pick a port. The probe closes on return, so the port is free
// again for the twin. If listen fails, serverPort gives 0.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// True only if the process list can be read and contains the name "autoUpdate". A list that cannot
// be read counts as not running.
bool UpdaterRunning()
{
    const auto names = sys::RunningProgramNames();
    return names && std::find(names->begin(), names->end(), "autoUpdate") != names->end();
}

// Creates parent folders first and truncates any earlier content. ASSERT_TRUE in a void helper
// only leaves the helper, so the calling test keeps running.
void Write(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A small update document whose version element holds the given stamp.
QByteArray VersionFile(const char* version)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<update><version>") + version + "</version></update>\n";
}

class UpdateCheckerTest : public ::testing::Test
{
protected:
    // Each test gets a new temporary folder and port. The local stamp is older than the downloaded
    // one, so by default a newer version exists.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings.localVersionFile = dir.filePath("station/update.xml");
        settings.updaterFolder = dir.filePath("updater");
        settings.handoverPort = FreePort();
        settings.handoverTimeoutMs = 5000;
        settings.handoverRetryMs = 50;
        Write(settings.localVersionFile, VersionFile("202401010800"));
        Write(settings.downloadedVersionFile(), VersionFile("202405061200"));
        // The updater a test before started may still be ending: it would count as running.
        ASSERT_TRUE(QTest::qWaitFor([] { return !UpdaterRunning(); }, 5000));
    }
    void TearDown() override
    {
        // Stops a twin that RunningUpdaterIsNotStartedAgain left listening, so it does not count
        // as a running updater in the next test.
        if (running.state() != QProcess::NotRunning) {
            running.terminate();
            running.waitForFinished(5000);
        }
    }

    // The updater program: notes that it was started, then serves the hand-over (or not).
    void installUpdater(bool listens)
    {
        // Writes "started" to its current directory. updaterStarted looks for that file in
        // updater/, so the checker is expected to launch the program there.
        QByteArray script = "#!/bin/sh\necho started > started\n";
        // Without listens, the script ends straight after marking its start, and nothing ever
        // accepts the hand-over.
        if (listens)
            script += "exec '" + kLanesim.toLocal8Bit() +
                      "' updater --once --listen 127.0.0.1:" + QByteArray::number(settings.handoverPort) +
                      " > updater.out\n";
        Write(settings.updaterProgram(), script, true);
    }
    bool updaterStarted() const { return QFile::exists(dir.filePath("updater/started")); }

    // Waits until the twin's output holds `text`.
    bool updaterSaid(const QByteArray& text)
    {
        // The output file may not exist yet, so polling goes on for up to 5000 ms.
        return QTest::qWaitFor(
            [&] {
                QFile out(dir.filePath("updater/updater.out"));
                return out.open(QIODevice::ReadOnly) && out.readAll().contains(text);
            },
            5000);
    }

    QTemporaryDir dir;
    startup::UpdaterSettings settings;
    testsupport::ScriptedDialogs dialogs;
    QProcess running;
};

TEST_F(UpdateCheckerTest, NoNewerVersionAsksNothing)
{
    // A listening updater is installed so that any start that should not happen would leave its
    // "started" file behind.
    installUpdater(true);
    struct Case
    {
        const char* name;
        QByteArray local;      // empty: no file
        QByteArray downloaded; // empty: no file
        bool folderConfigured;
    };
    // "local newer" is one minute ahead: 202405061201 against 202405061200. Every case must ask
    // nothing and start nothing.
    const Case cases[] = {
        {"equal stamps", VersionFile("202405061200"), VersionFile("202405061200"), true},
        {"local newer", VersionFile("202405061201"), VersionFile("202405061200"), true},
        {"no local file", {}, VersionFile("202405061200"), true},
        // Not taken for older: it would ask at every start.
        {"local stamp unreadable", VersionFile("2024-01-01"), VersionFile("202405061200"), true},
        {"local file broken", "<update><version>202401010800</version>", VersionFile("202405061200"), true},
        {"downloaded stamp unreadable", VersionFile("202401010800"), VersionFile("soon"), true},
        {"nothing downloaded", VersionFile("202401010800"), {}, true},
        {"updater folder not configured", VersionFile("202401010800"), VersionFile("202405061200"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so empty bytes in a case really mean that no file exists.
        QFile::remove(settings.localVersionFile);
        QFile::remove(settings.downloadedVersionFile());
        if (!c.local.isEmpty())
            Write(settings.localVersionFile, c.local);
        if (!c.downloaded.isEmpty())
            Write(settings.downloadedVersionFile(), c.downloaded);
        // Works on a copy, so clearing the folder in one case does not carry over to later cases.
        startup::UpdaterSettings s = settings;
        if (!c.folderConfigured)
            s.updaterFolder.clear();
        startup::UpdateChecker checker(s, dialogs);
        checker.check();
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        EXPECT_FALSE(checker.exitRequested());
        EXPECT_FALSE(updaterStarted());
    }
}

TEST_F(UpdateCheckerTest, CancelStartsNormally)
{
    installUpdater(true);
    // A false answer cancels the confirm box.
    dialogs.answers = {false};
    startup::UpdateChecker checker(settings, dialogs);
    checker.check();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].kind, "confirm");
    EXPECT_EQ(dialogs.boxes[0].title, "更新提示");
    EXPECT_EQ(dialogs.boxes[0].text, "发现新版本，是否更新软件？");
    EXPECT_FALSE(checker.exitRequested());
    EXPECT_FALSE(updaterStarted());
}

TEST_F(UpdateCheckerTest, StartsTheUpdaterAndHandsOver)
{
    installUpdater(true);
    dialogs.answers = {true};
    {
        // The checker is scoped so it is destroyed before the output is inspected below.
        startup::UpdateChecker checker(settings, dialogs);
        checker.check();
        EXPECT_TRUE(checker.exitRequested());
        // After a hand-over, exit is requested and no update is reported as still in progress.
        EXPECT_FALSE(checker.updateInProgress());
        EXPECT_TRUE(updaterStarted());
        EXPECT_TRUE(updaterSaid("{\"event\":\"handover\"}"));
    }
    // The connection alone is the hand-over: the station sent nothing before it closed.
    QTest::qWait(300);
    QFile out(dir.filePath("updater/updater.out"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_FALSE(out.readAll().contains("\"message\""));
}

TEST_F(UpdateCheckerTest, UpdaterThatNeverListensLetsTheStationStart)
{
    installUpdater(false);
    // With a 400 ms hand-over timeout, the elapsed-time check below shows that check() gives up
    // after about the timeout instead of hanging.
    settings.handoverTimeoutMs = 400;
    dialogs.answers = {true};
    startup::UpdateChecker checker(settings, dialogs);
    const double before = sys::Now();
    checker.check();
    EXPECT_TRUE(updaterStarted());
    EXPECT_FALSE(checker.exitRequested());
    EXPECT_FALSE(checker.updateInProgress());
    EXPECT_LT(sys::Now() - before, 3.0);
}

TEST_F(UpdateCheckerTest, UpdaterThatCannotBeStartedLetsTheStationStart)
{
    dialogs.answers = {true}; // no program in the updater's folder
    startup::UpdateChecker checker(settings, dialogs);
    checker.check();
    EXPECT_FALSE(checker.exitRequested());
    EXPECT_FALSE(checker.updateInProgress());
}

TEST_F(UpdateCheckerTest, RunningUpdaterIsNotStartedAgain)
{
    installUpdater(true);
    // A process the process list shows as "autoUpdate": the twin under that name.
    const QString alias = dir.filePath("run/autoUpdate");
    QDir().mkpath(dir.filePath("run"));
    // The symlink makes the twin appear under the name "autoUpdate" in the process list.
    ASSERT_TRUE(QFile::link(kLanesim, alias));
    running.start(alias,
                  {"updater", "--once", "--listen", "127.0.0.1:" + QString::number(settings.handoverPort)});
    ASSERT_TRUE(running.waitForStarted(5000));
    running.setReadChannel(QProcess::StandardOutput);
    ASSERT_TRUE(running.waitForReadyRead(5000));
    // Waits for the twin's first line, which contains "ready", so it is listening before the
    // checker connects.
    ASSERT_TRUE(running.readLine().contains("\"ready\""));

    dialogs.answers = {true};
    {
        startup::UpdateChecker checker(settings, dialogs);
        checker.check();
        EXPECT_TRUE(checker.exitRequested());
        // The missing "started" file shows that the checker connected to the running twin without
        // launching its own program.
        EXPECT_FALSE(updaterStarted());
    }
    // With --once, the twin ends after its single connection, so its whole output can be read.
    ASSERT_TRUE(running.waitForFinished(5000));
    EXPECT_TRUE(running.readAllStandardOutput().contains("{\"event\":\"handover\"}"));
}

TEST_F(UpdateCheckerTest, SendMessageWritesReadyUpdateOnTheHandOver)
{
    installUpdater(true);
    dialogs.answers = {true};
    {
        startup::UpdateChecker checker(settings, dialogs);
        checker.check();
        ASSERT_TRUE(checker.exitRequested());
        // sleep(10) is expected to send the ReadyUpdate message over the hand-over connection. The
        // 100 ms event-loop wait lets it go out before the checker is destroyed.
        checker.sleep(10);
        QTest::qWait(100);
    }
    EXPECT_TRUE(updaterSaid("{\"event\":\"message\",\"text\":\"ReadyUpdate\"}"));
}

} // namespace
