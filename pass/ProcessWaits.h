#pragma once

#include <functional>

namespace engine {

// The engine's fixed waits: those of the processing sequence, which give the device threads time to
// close their files and the window time to show the progress texts, and those of shutting the devices
// down. Tests and batch replays run without them.
struct ProcessWaits
{
    int afterLightCurtainStopMs = 100;
    int afterVehicleOutMs = 800;
    int beforeOutlineMs = 1000;
    int afterImageMs = 50;
    int beforeLightCurtainCloseMs = 50;
    int afterShutdownMs = 1000;

    static ProcessWaits None() { return ProcessWaits{0, 0, 0, 0, 0, 0}; }
};

// How a wait is carried out; the default sleeps the calling thread.
using Sleeper = std::function<void(int milliseconds)>;

} // namespace engine
