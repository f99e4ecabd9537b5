/*
 * Collects bytes up to 4096 at a time until at least `expected` have arrived, the descriptor stays
 * quiet for quietMs, or a read does not complete; the last read may overshoot `expected`.
 */
#include "support/ReadFd.h"

#include "sys/Io.h"
#include "sys/Poll.h"

namespace testsupport {

std::string ReadUntil(int fd, size_t expected, int quietMs)
{
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < expected && sys::WaitReadable(fd, quietMs) == sys::WaitResult::Ready) {
        const sys::IoResult r = sys::ReadSome(fd, buffer, sizeof buffer);
        if (r.status != sys::IoStatus::Done)
            break;
        bytes.append(buffer, size_t(r.count));
    }
    return bytes;
}

} // namespace testsupport
