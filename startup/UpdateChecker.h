#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

namespace workflow {
class Dialogs;
}

namespace startup {

// Where the update check looks. The updater is a program of its own ("autoUpdate" in its folder) that
// downloads new versions into "tmp/update.xml" of its folder and takes over on a local TCP port.
struct UpdaterSettings
{
    static constexpr char kProgramName[] = "autoUpdate";
    static constexpr quint16 kHandoverPort = 6665;

    // The station's own version file: V1.0/CurrentPath followed by "/update.xml".
    QString localVersionFile;
    // V1.0/UpdaterExePath of the updater's settings ("AutoUpdater", or the station's own store when
    // that has none); empty when not configured.
    QString updaterFolder;
    quint16 handoverPort = kHandoverPort;
    // How long to try the hand-over connection after starting the updater (it needs a moment to
    // listen), and the wait between two tries.
    int handoverTimeoutMs = 10000;
    int handoverRetryMs = 200;

    QString downloadedVersionFile() const { return updaterFolder + QStringLiteral("/tmp/update.xml"); }
    QString updaterProgram() const { return updaterFolder + u'/' + QLatin1String(kProgramName); }

    // From the stores, as the start-up finds them.
    static UpdaterSettings FromStores();
};

// The update check of the start-up: compares the station's version with the one the updater has
// downloaded and, when that is newer and the operator agrees, hands over to the updater (starting it
// when it is not running) so that the station can end and be replaced. Every failure is logged and
// the station starts normally; it ends for the updater only after the updater took the hand-over
// connection. Runs on the user-interface thread before the event loop; lives as long as the start-up
// (the hand-over connection stays open until then).
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    UpdateChecker(UpdaterSettings settings, workflow::Dialogs& dialogs, QObject* parent = nullptr);

    void check();
    // The updater took over: the station waits a second and ends with exit status 0.
    bool exitRequested() const { return exitRequested_; }
    bool updateInProgress() const { return updateInProgress_; }
    const UpdaterSettings& settings() const { return settings_; }

public slots:
    // The process list was read (exit code 0) or could not be (other codes).
    void cmdChkSoftwareStateFinished(int exitCode);
    // The updater was started (exit code 0) or could not be (other codes).
    void cmdOpenAutoUpdateProFinished(int exitCode);
    // Sends "ReadyUpdate" after `mesec` milliseconds on the hand-over connection.
    void sleep(int mesec);
    void sendMessage();

private:
    // Connects to the updater's port, trying until `timeoutMs` has passed; whether it took the
    // connection.
    bool handOver(int timeoutMs);
    // The updater runs: the station ends for it once it took the hand-over connection.
    void finishHandOver();

    UpdaterSettings settings_;
    workflow::Dialogs& dialogs_;
    QStringList runningPrograms_;
    QTcpSocket socket_;
    QTimer timer_;
    bool updateInProgress_ = false;
    bool exitRequested_ = false;
};

} // namespace startup
