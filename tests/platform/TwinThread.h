#pragma once

#include "twins/PlatformTwin.h"

#include <QThread>
#include <gtest/gtest.h>

namespace platformtest {

// The platform twin on a thread of its own, so that the station's blocking SOAP calls on the test's
// thread can reach it.
class TwinThread
{
public:
    TwinThread()
    {
        twin_->moveToThread(&thread_);
        thread_.start();
        bool ok = false;
        QString error;
        QMetaObject::invokeMethod(
            twin_, [&] { ok = twin_->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0, &error); },
            Qt::BlockingQueuedConnection);
        EXPECT_TRUE(ok) << error.toStdString();
    }
    ~TwinThread()
    {
        // The twin's sockets belong to its thread: it is deleted there, as the thread ends.
        twin_->deleteLater();
        thread_.quit();
        thread_.wait();
    }
    twins::PlatformTwin& twin() { return *twin_; }
    QString endpoint() const { return twin_->endpoint(); }

private:
    QThread thread_;
    twins::PlatformTwin* twin_ = new twins::PlatformTwin;
};

} // namespace platformtest
