/*
 * Uses an eventfd as a wake-up flag and provides one process-wide descriptor that SIGINT and
 * SIGTERM make readable. Signal adds one to the eventfd counter and Clear reads the counter back
 * to zero. StopSignalFd creates its event once, and the handler it installs does nothing but
 * signal that event.
 */
#include "sys/Wake.h"

#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sys {

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeEvent::Signal() const
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

void WakeEvent::Clear() const
{
    uint64_t count = 0;
    // A single read returns the whole counter and resets it to zero. When nothing is pending, the
    // non-blocking read fails with EAGAIN, and that failure is ignored.
    [[maybe_unused]] const ssize_t n = ::read(fd_.get(), &count, sizeof count);
}

namespace {

// Lives for the whole process: a handler may run at any time after it is installed.
WakeEvent* gStopEvent = nullptr;

extern "C" void OnStopSignal(int)
{
    if (gStopEvent)
        gStopEvent->Signal();
}

} // namespace

int StopSignalFd()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gStopEvent = new WakeEvent;
        // If no eventfd could be made, no handler is installed, and this and every later call
        // return -1.
        if (!gStopEvent->valid())
            return;
        struct sigaction action
        {
        };
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    });
    return gStopEvent->valid() ? gStopEvent->fd() : -1;
}

} // namespace sys
