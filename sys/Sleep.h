#pragma once

namespace sys {

// Blocks the calling thread for the given milliseconds; 0 or less returns at once.
void SleepMs(int milliseconds);

} // namespace sys
