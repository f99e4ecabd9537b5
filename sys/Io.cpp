/*
 * Wraps a single read() or write(), retrying only EINTR. Bytes moved map to Done, no data or no
 * room maps to WouldBlock, and any other error maps to Failed.
 */
#include "sys/Io.h"

#include <cerrno>
#include <unistd.h>

namespace sys {

IoResult ReadSome(int fd, void* buffer, int capacity)
{
    // A non-positive capacity reads nothing and reports WouldBlock instead of passing 0 to read().
    if (capacity <= 0)
        return {IoStatus::WouldBlock, 0};
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(capacity));
        if (n > 0)
            return {IoStatus::Done, static_cast<int>(n)};
        // Zero bytes is reported as WouldBlock, never Closed, so callers keep polling a tty.
        if (n == 0)
            return {IoStatus::WouldBlock, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WouldBlock, 0};
        return {IoStatus::Failed, 0};
    }
}

IoResult WriteSome(int fd, const void* data, int length)
{
    // Nothing to write counts as Done with a count of 0.
    if (length <= 0)
        return {IoStatus::Done, 0};
    for (;;) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n >= 0)
            return n > 0 ? IoResult{IoStatus::Done, static_cast<int>(n)} : IoResult{IoStatus::WouldBlock, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WouldBlock, 0};
        return {IoStatus::Failed, 0};
    }
}

} // namespace sys
