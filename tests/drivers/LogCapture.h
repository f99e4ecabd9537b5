/*
 * Gathers every Qt log message into a list that a test reads back as text: the constructor
 * switches on all kestran.* categories, registers itself in one static slot and installs handle,
 * and the destructor restores the previous handler and resets the rules. Because the slot holds a
 * single pointer, only one capture can be active at a time.
 */
#pragma once

#include <QLoggingCategory>
#include <QStringList>

#include <mutex>

namespace testsupport {

// Collects the messages logged while it lives (every level of every category).
class LogCapture
{
public:
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("kestran.*=true"));
        instance() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }

    QString text() const
    {
        std::lock_guard lock(mutex_);
        return messages_.join(QLatin1Char('\n'));
    }

private:
    static LogCapture*& instance()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    // Messages that arrive while no capture is registered are dropped, and the previous handler is
    // never called; the mutex lets other threads log while text() is being read.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (LogCapture* self = instance()) {
            std::lock_guard lock(self->mutex_);
            self->messages_.append(message);
        }
    }

    mutable std::mutex mutex_;
    QStringList messages_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace testsupport
