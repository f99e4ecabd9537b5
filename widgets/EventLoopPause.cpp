/*
 * A wait on the user-interface thread runs a local event loop that holds back input until a
 * precise single-shot timer, or a worker's queued quit, ends it. Off that thread, the sleeper
 * blocks the thread instead.
 */
#include "widgets/EventLoopPause.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace widgets {

void PauseKeepingEventLoop(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Input events stay queued and are delivered after the loop returns.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void RunKeepingEventLoop(const std::function<void()>& job)
{
    QEventLoop loop;
    std::thread worker([&] {
        job();
        // Delivered once the loop runs, also when the job ends before it starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The quit is posted only after the job returns, so the join waits at most for the thread to
    // wind down.
    worker.join();
}

std::function<void(int milliseconds)> EventLoopSleeper()
{
    return [](int milliseconds) {
        if (milliseconds <= 0)
            return;
        const QCoreApplication* app = QCoreApplication::instance();
        // A local event loop belongs on the application's thread; without an application, or on
        // any other thread, a plain sleep is used.
        if (app && QThread::currentThread() == app->thread())
            PauseKeepingEventLoop(milliseconds);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

} // namespace widgets
