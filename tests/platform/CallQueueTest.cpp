// Blocking calls off the window's thread: results come back on the caller's thread, in order, and
// only while the receiver lives.
#include "platform/CallQueue.h"
#include "sys/Clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Pumps the Qt event loop in 20 ms slices until done holds or ten seconds of sys::Now pass, then
// asks done once more, so a success that arrives on the last slice still counts.
bool RunEventsUntil(const std::function<bool()>& done)
{
    const double deadline = sys::Now() + 10.0;
    while (!done() && sys::Now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(CallQueue, ResultsReturnOnTheCallersThreadInOrder)
{
    platform::CallQueue queue;
    QObject receiver;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> results;
    // Starts true and is cleared by any work call that runs on the test's own thread, so it stays
    // true only if every call ran elsewhere.
    std::atomic<bool> workedElsewhere{true};
    for (int i = 0; i < 3; ++i) {
        queue.post<int>(
            &receiver,
            [i, caller, &workedElsewhere] {
                if (std::this_thread::get_id() == caller)
                    workedElsewhere = false;
                return i * 10;
            },
            [&results, caller](const int& r) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                results.push_back(r);
            });
    }
    // All three posts count as pending before the event loop has run once.
    EXPECT_EQ(queue.pending(), 3);
    ASSERT_TRUE(RunEventsUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results, (std::vector<int>{0, 10, 20}));
    EXPECT_TRUE(workedElsewhere);
    EXPECT_EQ(queue.pending(), 0);
}

TEST(CallQueue, AGoneReceiverGetsNothing)
{
    platform::CallQueue queue;
    auto receiver = std::make_unique<QObject>();
    std::atomic<bool> worked{false};
    bool delivered = false;
    queue.post<int>(
        receiver.get(),
        [&worked] {
            worked = true;
            return 1;
        },
        [&delivered](const int&) { delivered = true; });
    // The receiver is destroyed before any event runs. The work still runs and pending reaches
    // zero, but the result callback must not fire.
    receiver.reset();
    ASSERT_TRUE(RunEventsUntil([&] { return worked.load() && queue.pending() == 0; }));
    EXPECT_FALSE(delivered);
}

TEST(CallQueue, DestroyingTheQueueWaitsForTheRunningCallAndDropsTheRest)
{
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // Lets the first call end a moment after the queue has begun to go away.
    std::thread releaser([&] {
        while (started == 0)
            std::this_thread::yield();
        // The pause lets the queue's destructor begin waiting on the running call before release
        // is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    {
        platform::CallQueue queue;
        QObject receiver;
        for (int i = 0; i < 3; ++i) {
            queue.post<int>(
                &receiver,
                [&] {
                    ++started;
                    while (!release)
                        std::this_thread::yield();
                    finished = true;
                    return 0;
                },
                [](const int&) {});
        }
        // Waits until the first call is running, so the queue goes away mid-call; started ends at
        // 1, which shows the other two calls were dropped without running.
        while (started == 0)
            std::this_thread::yield();
    }
    releaser.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(started, 1);
}

} // namespace
