#pragma once

#include "drivers/gate/GateDevices.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace sys {
class WallClock;
}
namespace workflow {
class Dialogs;
struct Session;
} // namespace workflow

namespace ui {

// The window's fixed waits and animation times; tests run without them.
struct StationPauses
{
    int animationMs = 300; // every page, panel and 3D slide
    int afterShutdownMs =
        1000; // after the devices are shut down by the system button, before their state is read
    int beforeExitMs = 1000; // after the devices are shut down on exit, before the window closes

    static StationPauses None() { return StationPauses{0, 0, 0}; }
};

// What the main window is built with. The session, the dialogs and the clock belong to the caller and
// outlive the window.
struct StationContext
{
    workflow::Session* session = nullptr;
    workflow::Dialogs* dialogs = nullptr;
    sys::WallClock* clock = nullptr;
    StationPauses pauses;
    // The devices' and the engine's waits. The station's default keeps the window's event loop turning
    // while the user-interface thread waits on a device.
    gate::GateWaits deviceWaits;
    // The platform's server time, asked for with the station's address when the devices are started;
    // nothing when there is no platform link or it did not answer.
    std::function<std::optional<QDateTime>(const QString& localIp)> serverTime;
    // Whether closing the window ends the application's event loop (tests that run no loop keep theirs).
    bool quitOnExit = true;
};

} // namespace ui
