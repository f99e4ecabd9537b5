#pragma once

#include <functional>

// Fixed waits of the user-interface thread that keep the window alive: timers, queued device signals
// and repaints go on while the wait lasts. Mouse and key input is held back until it ends, so that no
// button can start a second operation inside the one that waits.
namespace widgets {

void PauseKeepingEventLoop(int milliseconds);

// Runs `job` on a worker thread and returns when it has finished, the event loop turning meanwhile (user
// input held back). For work that takes long and touches nothing of the user-interface thread (hashing).
void RunKeepingEventLoop(const std::function<void()>& job);

// A waiting function for code that may run on the user-interface thread or on a worker thread (the
// devices' waits): the former waits as above, the latter sleeps.
std::function<void(int milliseconds)> EventLoopSleeper();

} // namespace widgets
