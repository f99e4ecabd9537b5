#include "sys/Poll.h"

#include "sys/Clock.h"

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

} // namespace sys
