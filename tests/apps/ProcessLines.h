#pragma once

// Reading the line-oriented output of the tools run as processes by the end-to-end tests.
#include "sys/Clock.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace testsupport {

// The next line the process writes on the channel, or an empty one at the deadline or its end.
inline QByteArray ReadLine(QProcess& process, QProcess::ProcessChannel channel, double seconds)
{
    process.setReadChannel(channel);
    const double deadline = sys::Now() + seconds;
    while (!process.canReadLine() && sys::Now() < deadline) {
        if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
            break;
        process.setReadChannel(channel);
    }
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

inline QJsonObject Json(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

} // namespace testsupport
