#pragma once

// lanesim serve as the lane of a test, its standard output read line by line as JSON while the test's
// event loop turns.
#include "LanesimProcess.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace lanesimtest {

// A port free on the scanners' addresses: with the settings written, the side scanners share one.
inline uint16_t FreePort()
{
    sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
    return sys::LocalPort(probe.get());
}

inline QJsonObject Json(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

// The lane as a process, its standard output read line by line.
class Lane
{
public:
    explicit Lane(const QStringList& arguments)
    {
        process_.start(kLanesim, QStringList{"serve"} + arguments);
        process_.waitForStarted(5000);
        ready_ = next([](const QJsonObject& o) { return o["event"] == "ready"; }, 10);
    }
    ~Lane()
    {
        command("quit");
        process_.waitForFinished(5000);
    }

    const QJsonObject& ready() const { return ready_; }
    void command(const QByteArray& line) { process_.write(line + "\n"); }

    // The next line that `wanted` accepts (lines read on the way are kept), or an empty object when
    // none comes in time. Runs the event loop meanwhile, for the devices' signals and timers.
    QJsonObject next(const std::function<bool(const QJsonObject&)>& wanted, double seconds = 30)
    {
        const double deadline = sys::Now() + seconds;
        for (;;) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith("ok ")) {
                    replies_.push_back(line);
                    continue;
                }
                const QJsonObject o = Json(line);
                lines_.push_back(o);
                if (wanted(o))
                    return o;
            }
            if (sys::Now() > deadline || process_.state() != QProcess::Running)
                return {};
            process_.waitForReadyRead(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // Reads lines and turns the event loop until `done` holds; whether it does in time.
    bool waitUntil(const std::function<bool()>& done, double seconds)
    {
        next([&](const QJsonObject&) { return done(); }, 0);
        const double deadline = sys::Now() + seconds;
        while (!done() && sys::Now() < deadline && process_.state() == QProcess::Running)
            next([&](const QJsonObject&) { return done(); }, 0.05);
        return done();
    }

    // The LED lines reported since the last call.
    std::vector<QJsonObject> takeLed()
    {
        std::vector<QJsonObject> led;
        for (const QJsonObject& o : lines_)
            if (o["event"] == "led")
                led.push_back(o);
        lines_.clear();
        return led;
    }

private:
    QProcess process_;
    QJsonObject ready_;
    std::vector<QJsonObject> lines_;
    std::vector<QByteArray> replies_;
};

// The screen shows four frames per message: both lines blanked, line 1, line 2.
inline void ExpectShown(Lane& lane, const QString& line1, const QString& line2)
{
    lane.next([](const QJsonObject&) { return false; }, 0.3);
    const std::vector<QJsonObject> led = lane.takeLed();
    ASSERT_EQ(led.size(), 4u) << line1.toStdString();
    EXPECT_TRUE(led[0]["blank"].toBool() && led[0]["line"].toInt() == 1);
    EXPECT_TRUE(led[1]["blank"].toBool() && led[1]["line"].toInt() == 2);
    EXPECT_EQ(led[2]["text"].toString(), line1);
    EXPECT_EQ(led[3]["line"].toInt(), 2);
    EXPECT_EQ(led[3]["text"].toString(), line2);
}

} // namespace lanesimtest
