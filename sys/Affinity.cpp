/*
 * Reports how many processors can be used and pins a given std::thread to one processor through
 * its native pthread handle.
 */
#include "sys/Affinity.h"

#include <pthread.h>
#include <sched.h>

namespace sys {

int ProcessorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency() returns 0 when the count is unknown, and 1 is reported then.
    return n > 0 ? int(n) : 1;
}

bool PinThreadToProcessor(std::thread& thread, int processor)
{
    // A thread that is not joinable has no native handle to pin, and processor numbers at or
    // beyond CPU_SETSIZE do not fit in a cpu_set_t.
    if (!thread.joinable() || processor < 0 || processor >= CPU_SETSIZE)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return ::pthread_setaffinity_np(thread.native_handle(), sizeof set, &set) == 0;
}

} // namespace sys
