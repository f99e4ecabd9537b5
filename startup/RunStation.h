#pragma once

#include "startup/UpdateChecker.h"
#include "ui/main/StationContext.h"

#include <optional>

class QApplication;

namespace sys {
class WallClock;
}
namespace workflow {
class Dialogs;
}

// The station program from process start until the main window is on screen, and its event loop.
namespace startup {

// Exit statuses of the program.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitDatabase = 1;

struct StartupOptions
{
    // Message boxes and file dialogs; null: the boxes on screen.
    workflow::Dialogs* dialogs = nullptr;
    // The calendar clock; null: the PC's clock.
    sys::WallClock* clock = nullptr;
    // The update check's paths and port; empty: from the stores.
    std::optional<UpdaterSettings> updater;
    // The wait before the station ends for the updater.
    int updaterExitPauseMs = 1000;
    // The window's pauses and the devices' waits.
    ui::StationPauses pauses;
    gate::GateWaits deviceWaits;
    std::function<std::optional<QDateTime>(const QString& localIp)> serverTime;
};

// Before the application exists: the GL format the 3D views draw with (2.1 compatibility, depth buffer).
void SetUpGraphicsFormat();
// Once it exists: the "Fusion" style, the station's style sheet, std::string as a signal argument.
void SetUpApplication(QApplication& app);

// The program entry: creates the application (with the GL format the views need, the "Fusion" style
// and the station's style sheet) and runs StartStation. Returns the exit status.
int RunStation(int argc, char** argv);

// With an application object in place: opens the local database (its message box and status 1 on
// failure), sets up the daily counter, records the program's folder in V1.0/CurrentPath, runs the
// update check (status 0 when the updater takes over), shows the login dialog (status 0 when it is
// left) and then the main window until it closes; the event loop's status.
int StartStation(const StartupOptions& options = {});

} // namespace startup
