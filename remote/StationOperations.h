#pragma once

#include "remote/CommandDatagram.h"
#include "remote/StatusDatagram.h"

// What the control host can make the station do, one operation per command code, and what it is told
// back. The main window implements both; each operation is the window slot the matching button runs,
// so that a command fails exactly as the button would, with its status code. In remote control mode
// none of them may open a modal box: the next command waits for the one running (RemoteLink.h).
namespace remote {

class StationOperations
{
public:
    virtual ~StationOperations() = default;

    virtual void VSSystemInit() = 0;            // 3: start the devices
    virtual void VSSystemSystemShutdown() = 0;  // 4: stop the devices
    virtual void VSSystemBuildBackground() = 0; // 5: build the background
    virtual void NewMeasurement() = 0;          // 6: prepare the next measurement
    // 7: the edit text of cb_VehicleType := vehicle.typeCode (which runs VehicleTypeChange),
    // cb_CheckType := vehicle.checkType, cb_StartAxis := vehicle.startAxis, then StartMeasure with
    // all its checks. The indexes are in range.
    virtual void StartMeasureFor(const VehicleSelection& vehicle) = 0;
    virtual void savedata() = 0;   // 8: save step
    virtual void goback() = 0;     // 9: previous stored record
    virtual void gonext() = 0;     // 10: next stored record
    virtual void ExitSystem() = 0; // 11: the exit sequence, without the question in remote control mode
};

class StatusSource
{
public:
    virtual ~StatusSource() = default;
    // The engine's system state after UpdateSystemState, hostStatusCode and the field texts, read when
    // a status datagram is due (every 100 ms on the user-interface thread).
    virtual StatusFields hostStatus() = 0;
};

// Runs the one operation a command names.
void Dispatch(const HostCommand& command, StationOperations& operations);

} // namespace remote
