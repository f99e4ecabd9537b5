#pragma once

#include "workflow/Peripherals.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace sys {
class WallClock;
}
namespace workflow {
class Dialogs;
struct Session;
} // namespace workflow

namespace ui {

// What the window offers the devices and links around the measuring cycle when it makes them. All of it
// outlives the peripherals.
struct PeripheralsContext
{
    workflow::Session* session = nullptr;
    workflow::Dialogs* dialogs = nullptr;
    sys::WallClock* clock = nullptr;
    // The owner of their Qt objects (serial ports, sockets, timers): the window.
    QObject* owner = nullptr;
    // Shows a picture the camera (1 or 2) has just taken, from its file, in that camera's place on the
    // measuring screen.
    std::function<void(int camera, const QString& path)> showPicture;
};

// The one place where the window's peripherals are made: the supervision platform, the result
// database, the vehicle lookup, the LED screen, the cameras, the axle sensor and the result file for
// the control host. Each starts as its stand-in (which says in the log that its subsystem is missing);
// a subsystem that is built replaces its stand-in in MakePeripherals.cpp with one line.
std::unique_ptr<workflow::UnbuiltPeripherals> MakePeripherals(const PeripheralsContext& context);

} // namespace ui
