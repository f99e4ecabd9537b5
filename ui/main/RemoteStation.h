#pragma once

#include "remote/StationOperations.h"

namespace ui {

class NoFramMain;

// The main window as the control host's station (remote control mode): each command runs the window
// slot its button runs, and the status datagram reads the engine and the measuring screen. Nothing here
// opens a box: the slots keep quiet in remote control mode, and the link runs one command at a time.
//
// Threading: the link calls it on the user-interface thread, inside the socket's and the timer's
// signals.
class RemoteStation final : public remote::StationOperations, public remote::StatusSource
{
public:
    explicit RemoteStation(NoFramMain& window) : window_(window) {}

    void VSSystemInit() override;
    void VSSystemSystemShutdown() override;
    void VSSystemBuildBackground() override;
    void NewMeasurement() override;
    // In command-file mode the vehicle's data are fetched first (the command file), as the automatic
    // cycle does before it starts a pass: the host has no other way to have them read, and a record
    // without them cannot be saved. The datagram's type, check type and start axle then take their
    // places and measuring starts.
    void StartMeasureFor(const remote::VehicleSelection& vehicle) override;
    void savedata() override;
    void goback() override;
    void gonext() override;
    void ExitSystem() override;

    remote::StatusFields hostStatus() override;

private:
    NoFramMain& window_;
};

} // namespace ui
