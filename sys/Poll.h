#pragma once

namespace sys {

class WakeEvent;

enum class WaitResult { Ready, Timeout, Failed };

// Sleeps in poll() until the descriptor is readable (or writable) or the time-out has passed.
// "Ready" includes a hang-up or an error condition, so that the next read or write reports it
// instead of the caller waiting again. A time-out of 0 only looks; signals do not shorten the wait.
WaitResult WaitReadable(int fd, int timeoutMs);
WaitResult WaitWritable(int fd, int timeoutMs);

enum class WakeableWait { Ready, Woken, Timeout, Failed };

// Sleeps until `fd` is readable (Ready, hang-ups and errors included), the event is signalled (Woken,
// which wins when both hold) or the time-out has passed. A negative time-out waits without limit.
WakeableWait WaitReadableOrWoken(int fd, const WakeEvent& event, int timeoutMs);

} // namespace sys
