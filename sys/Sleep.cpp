/*
 * Puts the calling thread to sleep for a number of milliseconds and skips non-positive values.
 */
#include "sys/Sleep.h"

#include <chrono>
#include <thread>

namespace sys {

void SleepMs(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace sys
