#pragma once

#include "sys/Fd.h"

namespace sys {

// A descriptor that another thread, or a signal handler, makes readable to end a poll() early.
// It stays readable until cleared.
class WakeEvent
{
public:
    WakeEvent();
    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    // Async-signal-safe.
    void Signal() const;
    void Clear() const;

private:
    UniqueFd fd_;
};

// A descriptor that becomes readable once SIGINT or SIGTERM has arrived: the first call installs
// the handlers, later calls return the same descriptor. -1 when it cannot be made.
int StopSignalFd();

} // namespace sys
