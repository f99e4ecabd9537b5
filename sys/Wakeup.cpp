/*
 * Pairs an eventfd flag, which one thread raises to end another thread's wait, with a poll loop
 * that watches the flag and a data descriptor together. WaitReadableOrWoken checks the event
 * first, so a raised flag wins. It keeps one fixed deadline across EINTR retries, so signals do
 * not stretch the time-out. Returning Woken leaves the event raised; the caller has to clear it.
 */
#include "sys/Wakeup.h"

#include "sys/Clock.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sys {

WakeupEvent::WakeupEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeupEvent::raise()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

void WakeupEvent::clear()
{
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_.get(), &value, sizeof value);
}

WakeableWait WaitReadableOrWoken(int fd, const WakeupEvent& event, int timeoutMs)
{
    if (fd < 0 || !event.valid())
        return WakeableWait::Failed;
    const bool forever = timeoutMs < 0;
    // The deadline is fixed before the first poll. For example, with a 1500 ms time-out and Now()
    // at 10.0, the deadline is 11.5.
    const double deadline = Now() + (forever ? 0 : timeoutMs / 1000.0);
    int remaining = timeoutMs;
    for (;;) {
        pollfd p[2] = {{event.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(p, 2, forever ? -1 : remaining);
        if (n > 0) {
            if (p[0].revents & POLLIN)
                return WakeableWait::Woken;
            // POLLNVAL means fd is not an open descriptor. POLLHUP and POLLERR fall through to
            // Ready, so the caller's next read reports them.
            return (p[1].revents & POLLNVAL) ? WakeableWait::Failed : WakeableWait::Ready;
        }
        if (n == 0)
            return WakeableWait::Timeout;
        if (errno != EINTR)
            return WakeableWait::Failed;
        if (!forever) {
            // The remainder is rounded up, so 0.2 ms left polls for 1 ms instead of for 0.
            remaining = static_cast<int>(std::ceil((deadline - Now()) * 1000.0));
            if (remaining <= 0)
                return WakeableWait::Timeout;
        }
    }
}

} // namespace sys
