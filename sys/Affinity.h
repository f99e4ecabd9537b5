#pragma once

#include <thread>

namespace sys {

// Processors the process may run on (at least 1).
int ProcessorCount();

// Keeps a thread on one processor (0-based). False when the processor does not exist or the
// system refuses; the thread then runs wherever the scheduler puts it.
bool PinThreadToProcessor(std::thread& thread, int processor);

} // namespace sys
