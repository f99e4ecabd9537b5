#pragma once

#include <functional>

namespace engine {

// The fixed waits of the processing sequence. In the station they give the device threads time to
// close their files and the window time to show the progress texts; tests and batch replays run
// without them.
struct ProcessWaits
{
    int afterLightCurtainStopMs = 100;
    int afterVehicleOutMs = 800;
    int beforeOutlineMs = 1000;
    int afterImageMs = 50;

    static ProcessWaits None() { return ProcessWaits{0, 0, 0, 0}; }
};

// How a wait is carried out; the default sleeps the calling thread.
using Sleeper = std::function<void(int milliseconds)>;

} // namespace engine
