#pragma once

namespace sys {

// Processors the machine has (at least 1).
int ProcessorCount();

// Binds the calling thread to one processor; false when the processor does not exist or the
// system refuses.
bool PinCurrentThread(int processor);

} // namespace sys
