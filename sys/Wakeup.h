#pragma once

#include "sys/Fd.h"

namespace sys {

// A flag one thread raises to end another thread's wait at once (an eventfd). It stays raised until
// cleared.
class WakeupEvent
{
public:
    WakeupEvent();
    bool valid() const { return fd_.valid(); }
    void raise();
    void clear();
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

enum class WakeableWait { Ready, Woken, Timeout, Failed };

// Sleeps until `fd` is readable (Ready; a hang-up or error condition counts, so that the next read
// reports it), the event is raised (Woken, which wins when both hold) or the time-out has passed.
// A negative time-out waits without limit; signals do not shorten the wait.
WakeableWait WaitReadableOrWoken(int fd, const WakeupEvent& event, int timeoutMs);

} // namespace sys
