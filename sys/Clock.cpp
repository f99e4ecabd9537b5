/*
 * Converts steady_clock's current time to seconds as a double, for measuring intervals.
 */
#include "sys/Clock.h"

#include <chrono>

namespace sys {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace sys
