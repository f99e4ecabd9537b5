/*
 * Starts the worker thread that posted calls run on; destruction sets the shared stop flag first,
 * so queued calls return without working.
 */
#include "platform/CallQueue.h"

namespace platform {

CallQueue::CallQueue() : worker_(new QObject)
{
    thread_.setObjectName(QStringLiteral("platform calls"));
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

CallQueue::~CallQueue()
{
    *stopping_ = true;
    thread_.quit();
    thread_.wait();
}

} // namespace platform
