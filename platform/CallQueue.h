#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

// Runs blocking platform and database calls on a worker thread of their own, one after the other, and
// hands each result back on the thread that made the queue (the window's): a hung platform then costs
// the operator a waiting status line, not a frozen window and missed status datagrams.
//
//   queue.post<LookupOutcome>(window, [=] { return lookup.QueryVehicleInfo(form, modes); },
//                             [window](const LookupOutcome& o) { window->applyLookup(o); });
//
// Thread contract: create, post and destroy on one thread (the receiver's). `work` runs on the worker
// thread: whatever it uses (a PlatformClient, a ResultDatabase) must be used by nothing else
// meanwhile; give the queue objects of its own. `done` runs on the creating thread, and only while
// the receiver still exists. Destroying the queue waits for the call that is running (at most its
// timeouts) and drops the ones still waiting.
namespace platform {

class CallQueue
{
public:
    CallQueue();
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    template <class Result>
    void post(QObject* receiver, std::function<Result()> work, std::function<void(const Result&)> done)
    {
        ++*pending_;
        QMetaObject::invokeMethod(
            worker_,
            [relay = &relay_, guard = QPointer<QObject>(receiver), stopping = stopping_, pending = pending_,
             work = std::move(work), done = std::move(done)]() {
                if (*stopping)
                    return;
                Result result = work();
                QMetaObject::invokeMethod(
                    relay,
                    [guard, pending, done, result = std::move(result)]() {
                        --*pending;
                        if (guard)
                            done(result);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    // Calls posted whose results have not been handed back yet.
    int pending() const { return *pending_; }

private:
    QThread thread_;
    QObject* worker_; // lives on thread_, deleted when it ends
    QObject relay_;   // lives on the creating thread
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<int> pending_ = std::make_shared<int>(0); // touched on the creating thread only
};

} // namespace platform
