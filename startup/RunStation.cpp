/*
 * Brings the station from process start to its main window. RunStation sets the GL format before
 * the QApplication exists, styles the application and hands over to StartStation. StartStation
 * runs its steps in a fixed order: database, daily counter, program folder, update check, login,
 * main window. Each dependency in StartupOptions falls back to the real one when it is left empty.
 */
#include "startup/RunStation.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "records/LocalDatabase.h"
#include "resources/Resources.h"
#include "startup/DailyCounter.h"
#include "startup/Log.h"
#include "startup/SystemForLaser.h"
#include "sys/WallClock.h"
#include "ui/main/MessageBoxDialogs.h"
#include "ui/main/NoFramMain.h"
#include "widgets/EventLoopPause.h"
#include "workflow/Session.h"

#include <QApplication>
#include <QSurfaceFormat>

#include <memory>
#include <string>

namespace startup {

void SetUpGraphicsFormat()
{
    // The 3D views draw with fixed-function GL: the format must be asked for before the application.
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
}

void SetUpApplication(QApplication& app)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(resources::StyleSheet());
    // The engine's result signal carries one across threads.
    qRegisterMetaType<std::string>("std::string");
}

int RunStation(int argc, char** argv)
{
    SetUpGraphicsFormat();
    // Must follow SetUpGraphicsFormat, since the default format has to be set before the
    // application.
    QApplication app(argc, argv);
    SetUpApplication(app);
    return StartStation();
}

int StartStation(const StartupOptions& options)
{
    ui::MessageBoxDialogs screenDialogs;
    // The fallbacks live in this stack frame, so they last until the event loop below returns.
    workflow::Dialogs& dialogs = options.dialogs ? *options.dialogs : screenDialogs;
    sys::SystemWallClock pcClock;
    sys::WallClock& clock = options.clock ? *options.clock : pcClock;

    records::OpenFailure failure;
    if (!records::openLocalDatabase(&failure)) {
        dialogs.fatal(failure.title, failure.text);
        return kExitDatabase;
    }

    workflow::Session session;
    // Needs the database opened above, since it reads today's serial numbers.
    session.dailyCounter = SetUpDailyCounter(clock.now().date());
    if (!config::WriteSetting(config::keys::user::CurrentPath.id, QCoreApplication::applicationDirPath()))
        qCWarning(lcStartup) << "the program's folder cannot be stored in V1.0/CurrentPath";

    {
        // The checker lives in its own block and is destroyed before the login dialog opens.
        UpdateChecker checker(options.updater ? *options.updater : UpdaterSettings::FromStores(), dialogs);
        checker.check();
        if (checker.exitRequested()) {
            widgets::PauseKeepingEventLoop(options.updaterExitPauseMs);
            return kExitNormal;
        }
    }

    SystemForLaser login(session);
    if (login.exec() != QDialog::Accepted)
        return kExitNormal;

    ui::StationContext context;
    context.session = &session;
    context.dialogs = &dialogs;
    context.clock = &clock;
    context.pauses = options.pauses;
    context.deviceWaits = options.deviceWaits;
    // An empty sleeper is replaced with one that keeps the event loop running.
    if (!context.deviceWaits.sleeper)
        context.deviceWaits.sleeper = widgets::EventLoopSleeper();
    context.serverTime = options.serverTime;
    // The window gets pointers to objects in this frame, so it must not outlive StartStation.
    ui::NoFramMain window(context);
    window.show();
    return QApplication::exec();
}

} // namespace startup
