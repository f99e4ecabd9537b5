/*
 * Decides at start-up whether to hand the station over to a separately installed updater. check()
 * compares the stamp of the local version file with the stamp of the file the updater downloaded.
 * When the download is later and the operator agrees, check() lists the running programs and
 * either starts the updater or goes straight to the hand-over. Control runs from check() through
 * cmdChkSoftwareStateFinished(), possibly cmdOpenAutoUpdateProFinished(), to finishHandOver(),
 * which sets exitRequested_ from a retried TCP connection to the updater's local port.
 * updateInProgress_ is true only while that chain runs, and socket_ keeps the connection
 * afterwards for sendMessage(), which the single-shot timer started by sleep() fires.
 */
#include "startup/UpdateChecker.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/StationPaths.h"
#include "startup/Log.h"
#include "startup/VersionFile.h"
#include "sys/Processes.h"
#include "widgets/EventLoopPause.h"
#include "workflow/Dialogs.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>

namespace startup {
namespace {

// Application name under which the updater keeps its own settings; FromStores() combines it with
// the shared organisation name.
constexpr char kUpdaterApplication[] = "AutoUpdater";

// The version of a file; empty when the file cannot be read or parsed (the parser's complaint is
// logged).
QString versionOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty version with no log line.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const VersionRead read = ReadVersion(file.readAll());
    // On a parse error ReadVersion leaves the version empty, so the logged failure also returns
    // empty.
    if (!read.error.isEmpty())
        qCWarning(lcStartup).noquote()
            << "error:" << read.error << "\t row:" << read.line << "\t col:" << read.column;
    return read.version;
}

} // namespace

UpdaterSettings UpdaterSettings::FromStores()
{
    UpdaterSettings s;
    // For example, a CurrentPath of "/opt/st" gives "/opt/st/update.xml".
    s.localVersionFile = config::SettingText(config::keys::user::CurrentPath) + QStringLiteral("/update.xml");
    QSettings updater(QString::fromLatin1(config::kOrganisation), QString::fromLatin1(kUpdaterApplication));
    s.updaterFolder = updater.value(QStringLiteral("V1.0/UpdaterExePath")).toString();
    // The updater's own store wins, and the station's key is used only when that value is missing
    // or empty.
    if (s.updaterFolder.isEmpty())
        s.updaterFolder = config::SettingText(config::keys::user::UpdaterExePath);
    return s;
}

UpdateChecker::UpdateChecker(UpdaterSettings settings, workflow::Dialogs& dialogs, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), dialogs_(dialogs)
{
    // Single-shot, so each sleep() call fires sendMessage() exactly once.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &UpdateChecker::sendMessage);
}

void UpdateChecker::check()
{
    // Cleared first so that every early return below leaves no update marked as in progress.
    updateInProgress_ = false;
    const QString local = versionOf(settings_.localVersionFile);
    // Without an updater folder the downloaded version stays empty, its stamp is invalid, and the
    // check ends at the server-version branch.
    const QString downloaded =
        settings_.updaterFolder.isEmpty() ? QString() : versionOf(settings_.downloadedVersionFile());
    // A stamp that cannot be read counts as none: taken for "older" it would ask at every start.
    const QDateTime localStamp = VersionStamp(local);
    const QDateTime downloadedStamp = VersionStamp(downloaded);
    if (!localStamp.isValid()) {
        qCInfo(lcStartup) << "获取本地软件版本号失败";
        return;
    }
    if (!downloadedStamp.isValid()) {
        qCInfo(lcStartup) << "获取服务器软件版本号失败";
        return;
    }
    // Only a strictly later download counts: equal stamps end the check without a dialog.
    if (!(localStamp < downloadedStamp))
        return;
    qCInfo(lcStartup) << "有新版本更新！";
    if (!dialogs_.confirm(QStringLiteral("更新提示"), QStringLiteral("发现新版本，是否更新软件？")))
        return;
    qCInfo(lcStartup) << "可以打开升级程序了";
    // Until finishHandOver() or a failure, updateInProgress() reports true; exitRequested_ is
    // cleared so the result of an earlier run does not survive.
    updateInProgress_ = true;
    exitRequested_ = false;
    // The process list is read synchronously, and its success or failure is passed to the slot as
    // exit code 0 or 1.
    const std::optional<std::vector<std::string>> names = sys::RunningProgramNames();
    runningPrograms_.clear();
    if (names)
        for (const std::string& name : *names)
            runningPrograms_.append(QString::fromStdString(name));
    cmdChkSoftwareStateFinished(names ? 0 : 1);
}

void UpdateChecker::cmdChkSoftwareStateFinished(int exitCode)
{
    if (exitCode != 0) {
        qCWarning(lcStartup) << "无法查看进程信息列表.";
        updateInProgress_ = false;
        return;
    }
    // Matches the whole kernel short name exactly, so only a process named "autoUpdate" counts as
    // the running updater.
    if (!runningPrograms_.contains(QLatin1String(UpdaterSettings::kProgramName))) {
        qCInfo(lcStartup) << "升级程序没在运行，打开它";
        // Started detached with no arguments and with the updater's folder as working directory,
        // so it keeps running after the station ends.
        const bool started = QProcess::startDetached(settings_.updaterProgram(), {}, settings_.updaterFolder);
        if (!started)
            qCWarning(lcStartup).noquote()
                << "the updater" << settings_.updaterProgram() << "cannot be started";
        cmdOpenAutoUpdateProFinished(started ? 0 : 1);
        return;
    }
    qCInfo(lcStartup) << "升级软件已经在运行了";
    finishHandOver();
}

void UpdateChecker::cmdOpenAutoUpdateProFinished(int exitCode)
{
    if (exitCode != 0) {
        updateInProgress_ = false;
        return;
    }
    qCInfo(lcStartup) << "已经打开了";
    finishHandOver();
}

void UpdateChecker::finishHandOver()
{
    // Blocks for up to handoverTimeoutMs while retrying; only a connection the updater accepted
    // lets the station end.
    exitRequested_ = handOver(settings_.handoverTimeoutMs);
    updateInProgress_ = false;
    if (exitRequested_)
        qCInfo(lcStartup) << "已发送更新命令";
}

bool UpdateChecker::handOver(int timeoutMs)
{
    // A negative time-out becomes 0, which still allows one connection attempt before the deadline
    // check.
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        // abort() drops any half-open attempt from the previous round, so connectToHost() starts
        // fresh.
        socket_.abort();
        socket_.connectToHost(QHostAddress::LocalHost, settings_.handoverPort);
        // Each attempt waits the remaining time clamped to 100..1000 ms. With 10000 ms left it
        // waits 1000 ms; with 30 ms left it still waits 100 ms, so the last try may run past the
        // deadline.
        if (socket_.waitForConnected(int(std::clamp<qint64>(deadline.remainingTime(), 100, 1000))))
            return true;
        if (deadline.hasExpired())
            break;
        // Pauses between tries while keeping the event loop running, cut to the remaining time: a
        // 200 ms retry interval with 150 ms left waits 150 ms.
        widgets::PauseKeepingEventLoop(
            int(std::min<qint64>(settings_.handoverRetryMs, deadline.remainingTime())));
    }
    qCWarning(lcStartup) << "the updater did not take the hand-over on port" << settings_.handoverPort
                         << "; the station starts";
    return false;
}

void UpdateChecker::sleep(int mesec)
{
    timer_.start(mesec);
}

void UpdateChecker::sendMessage()
{
    timer_.stop();
    // Writes the 11 bytes of "ReadyUpdate" with no terminator; flush() sends them without waiting
    // for the event loop.
    socket_.write("ReadyUpdate", 11);
    socket_.flush();
    exitRequested_ = true;
    updateInProgress_ = false;
    qCInfo(lcStartup) << "已发送更新命令";
}

} // namespace startup
