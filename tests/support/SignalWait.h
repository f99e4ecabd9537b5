#pragma once

// Waiting on signals of objects that live in the test's own event loop.
#include "sys/Clock.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace testsupport {

// Runs the event loop until the spy has seen `count` signals or the time is up; whether it has.
inline bool WaitForCount(QSignalSpy& spy, int count, int timeoutMs = 5000)
{
    const double deadline = sys::Now() + timeoutMs / 1000.0;
    while (spy.count() < count && sys::Now() < deadline)
        spy.wait(50);
    return spy.count() >= count;
}

// Runs the event loop for a while: what should not arrive has had its chance.
inline void Settle(int ms = 200)
{
    const double until = sys::Now() + ms / 1000.0;
    while (sys::Now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace testsupport
