/*
 * Counts the online processors and pins the calling thread to one of them.
 */
#include "sys/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace sys {

int ProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf() returns -1 on failure, and 1 is reported then.
    return count > 0 ? int(count) : 1;
}

bool PinCurrentThread(int processor)
{
    // Bounds of a cpu_set_t; the system may still refuse a processor within them.
    if (processor < 0 || processor >= CPU_SETSIZE)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

} // namespace sys
