/*
 * Waits in poll() on one descriptor, or on a descriptor plus a wake event's descriptor, against a
 * deadline kept in seconds from Now(). An interrupted poll resumes with the time left, rounded up
 * to whole milliseconds, so signals neither end nor lengthen the wait. POLLNVAL becomes Failed,
 * while hang-ups and errors come back as Ready.
 */
#include "sys/Poll.h"

#include "sys/Clock.h"
#include "sys/Wake.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>

namespace sys {

namespace {

WaitResult Wait(int fd, short events, int timeoutMs)
{
    if (fd < 0)
        return WaitResult::Failed;
    // The deadline is fixed before the first poll, so retries count against the original time-out.
    const double deadline = Now() + std::max(timeoutMs, 0) / 1000.0;
    int remaining = std::max(timeoutMs, 0);
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remaining);
        if (n > 0)
            return (p.revents & POLLNVAL) ? WaitResult::Failed : WaitResult::Ready;
        if (n == 0)
            return WaitResult::Timeout;
        if (errno != EINTR)
            return WaitResult::Failed;
        // Rounded up, so 0.3 ms left becomes a 1 ms wait rather than a 0 ms look.
        remaining = static_cast<int>(std::ceil((deadline - Now()) * 1000.0));
        if (remaining <= 0)
            return WaitResult::Timeout;
    }
}

} // namespace

WaitResult WaitReadable(int fd, int timeoutMs)
{
    return Wait(fd, POLLIN, timeoutMs);
}

WaitResult WaitWritable(int fd, int timeoutMs)
{
    return Wait(fd, POLLOUT, timeoutMs);
}

WakeableWait WaitReadableOrWoken(int fd, const WakeEvent& event, int timeoutMs)
{
    if (fd < 0 || !event.valid())
        return WakeableWait::Failed;
    const bool forever = timeoutMs < 0;
    // For an unlimited wait the deadline is never read.
    const double deadline = Now() + (forever ? 0 : timeoutMs / 1000.0);
    int remaining = timeoutMs;
    for (;;) {
        // The event sits first and is checked first, so Woken wins when both are ready.
        pollfd p[2] = {{event.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(p, 2, forever ? -1 : remaining);
        if (n > 0) {
            if (p[0].revents & POLLIN)
                return WakeableWait::Woken;
            return (p[1].revents & POLLNVAL) ? WakeableWait::Failed : WakeableWait::Ready;
        }
        if (n == 0)
            return WakeableWait::Timeout;
        if (errno != EINTR)
            return WakeableWait::Failed;
        if (!forever) {
            remaining = static_cast<int>(std::ceil((deadline - Now()) * 1000.0));
            if (remaining <= 0)
                return WakeableWait::Timeout;
        }
    }
}

} // namespace sys
