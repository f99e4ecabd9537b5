/*
 * Maps each command code to the one StationOperations call it names, handing only StartMeasure the
 * decoded vehicle. The switch has a case for every CommandCode enumerator and returns right after
 * the call, so a value outside them runs nothing.
 */
#include "remote/StationOperations.h"

namespace remote {

void Dispatch(const HostCommand& command, StationOperations& operations)
{
    switch (command.code) {
    case CommandCode::SystemInit:
        operations.VSSystemInit();
        return;
    case CommandCode::SystemShutdown:
        operations.VSSystemSystemShutdown();
        return;
    case CommandCode::BuildBackground:
        operations.VSSystemBuildBackground();
        return;
    case CommandCode::NewMeasurement:
        operations.NewMeasurement();
        return;
    case CommandCode::StartMeasure:
        operations.StartMeasureFor(command.vehicle);
        return;
    case CommandCode::Save:
        operations.savedata();
        return;
    case CommandCode::Back:
        operations.goback();
        return;
    case CommandCode::Next:
        operations.gonext();
        return;
    case CommandCode::Close:
        operations.ExitSystem();
        return;
    }
}

} // namespace remote
