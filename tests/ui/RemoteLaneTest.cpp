// The window as the control host's station, end to end: lanesim serve plays the lane, lanesim host the
// control host (as a process, its steps typed on its standard input), the window runs in remote control
// and command-file mode in this process. What the host sees is what the window shows.
#include "WindowLane.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "engine/Kestran.h"
#include "remote/RemoteLink.h"
#include "support/LiveTruth.h"
#include "support/MeasureRow.h"
#include "sys/Clock.h"
#include "workflow/MeasuringCycle.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QSqlQuery>
#include <QUdpSocket>

#include <vector>

namespace {

constexpr double kStepTimeoutS = 150;

quint16 FreeUdpPort()
{
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    return probe.localPort();
}

class RemoteLaneTest : public uitest::WindowLaneTest
{
protected:
    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.write("quit\n");
            if (!host.waitForFinished(5000))
                host.kill();
        }
        WindowLaneTest::TearDown();
    }

    ui::MainForm& screen() { return window->form(); }

    // The station's link and command folder for a host on loopback ports of its own.
    void configureLink()
    {
        stationPort = FreeUdpPort();
        hostPort = FreeUdpPort();
        namespace user = config::keys::user;
        ASSERT_TRUE(config::WriteSetting(user::LocalIP.id, QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(config::WriteSetting(user::LocalPort.id, int(stationPort)));
        ASSERT_TRUE(config::WriteSetting(user::ServerIP.id, QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(config::WriteSetting(user::ServerPort.id, int(hostPort)));
        session.remoteControl = true;
        session.commandFile = true;
    }

    void startHost()
    {
        host.start(lanesimtest::kLanesim,
                   {"host", "--listen", QStringLiteral("127.0.0.1:%1").arg(hostPort), "--station",
                    QStringLiteral("127.0.0.1:%1").arg(stationPort), "--folder", folder.file("command")});
        ASSERT_TRUE(host.waitForStarted(10000));
        ASSERT_FALSE(nextEvent({"ready"}, 20).isEmpty()) << "lanesim host is not ready";
    }

    // The host's next event among `names` (the others are kept in `events`), while this thread's event
    // loop serves the window; empty at the deadline.
    QJsonObject nextEvent(const QStringList& names, double seconds = kStepTimeoutS)
    {
        const double deadline = sys::Now() + seconds;
        while (sys::Now() < deadline) {
            while (host.canReadLine()) {
                const QJsonObject e = testsupport::Json(host.readLine());
                events.push_back(e);
                if (names.contains(e["event"].toString()))
                    return e;
            }
            if (host.state() == QProcess::NotRunning)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return {};
    }

    // Types one step into the host and waits for its outcome: true when it completed.
    bool step(const QString& text)
    {
        host.write(text.toUtf8() + '\n');
        const QJsonObject e = nextEvent({"sent", "awaited", "command-file", "slept", "lane", "error"});
        EXPECT_FALSE(e.isEmpty()) << "no outcome of the step " << text.toStdString();
        EXPECT_NE(e["event"].toString(), "error")
            << text.toStdString() << ": " << e["reason"].toString().toStdString()
            << " (status line: " << status().toStdString() << ")";
        return !e.isEmpty() && e["event"].toString() != "error";
    }

    const QJsonObject* lastEvent(const char* name) const
    {
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if ((*e)["event"].toString() == QLatin1String(name))
                return &*e;
        return nullptr;
    }

    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    QProcess host;
    quint16 stationPort = 0;
    quint16 hostPort = 0;
    std::vector<QJsonObject> events;
};

// The control host starts the devices, builds the background, measures a truck the lane drives through,
// reads its result file, saves it and closes the station: every step by its datagram, every outcome
// seen in the status datagrams, and no box on the way.
TEST_F(RemoteLaneTest, TheControlHostMeasuresSavesAndCloses)
{
    startLane({"--approach", "1000"});
    // The speed of a pass is sensitive to threads held up on a busy machine (see LiveLaneTest).
    ASSERT_TRUE(config::WriteSetting(config::keys::engine::LimitVelocity.id, 1800));
    configureLink();
    makeWindow();
    ASSERT_NE(window->remoteLink(), nullptr);
    ASSERT_TRUE(window->remoteLink()->listening()) << status().toStdString();
    startHost();

    ASSERT_TRUE(step("await state=1 code=1 within 10"));
    ASSERT_TRUE(step("init"));
    ASSERT_TRUE(step("await state=3 within 30")) << status().toStdString();
    ASSERT_TRUE(step("background"));
    ASSERT_TRUE(step("await state=6 within 60")) << status().toStdString();
    ASSERT_TRUE(step("new"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen().le_Serialnumber->text().isEmpty(); }, 10000));
    const QString serial = screen().le_Serialnumber->text();
    ASSERT_TRUE(step("await serial=" + serial + " within 10"));

    // Someone at the station types the vehicle's data (key codes: ASCII only). There is no command file
    // for this one: the start says so on the status line and goes on.
    typeInto(screen().le_plateNo, QStringLiteral("KS12345"));
    typeInto(screen().le_VIN, QStringLiteral("LFV2A21K0A3000001"));
    typeInto(screen().le_VehicleOwner, QStringLiteral("Lane Test Co"));
    typeInto(screen().le_length, QStringLiteral("9600"));
    typeInto(screen().le_width, QStringLiteral("2500"));
    typeInto(screen().le_height, QStringLiteral("3200"));

    // 07 'H' '1' '1' 01 00: the type code, "新车检测", start axle "2".
    ASSERT_TRUE(step("measure H11 1 0"));
    ASSERT_TRUE(step("await state=9 within 30")) << status().toStdString();
    EXPECT_EQ(screen().cb_VehicleType->currentText(), "H11");
    EXPECT_EQ(screen().cb_CheckType->currentText(), "新车检测");
    EXPECT_EQ(screen().cb_StartAxis->currentIndex(), 0);

    const QJsonObject truth = drive("H11", 1111);
    ASSERT_TRUE(step("await result within 120")) << status().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->cycle().passOutstanding(); }, 10000));
    ASSERT_EQ(status(), "测量完成，请打印报表");
    const QString length = screen().le_length_m->text();
    const QString width = screen().le_width_m->text();
    const QString height = screen().le_height_m->text();
    testsupport::ExpectWithinTolerance("H11", "length", length.toInt(), truth["length"].toInt());
    testsupport::ExpectWithinTolerance("H11", "width", width.toInt(), truth["width"].toInt());
    testsupport::ExpectWithinTolerance("H11", "height", height.toInt(), truth["height"].toInt());

    // The result file as the host read it, and the status datagrams carrying the shown result.
    const QJsonObject* result = lastEvent("result");
    ASSERT_NE(result, nullptr);
    const QJsonObject values = (*result)["values"].toObject();
    EXPECT_EQ(values["长"].toString(), length);
    EXPECT_EQ(values["宽"].toString(), width);
    EXPECT_EQ(values["高"].toString(), height);
    EXPECT_TRUE((*result)["problems"].toArray().isEmpty());
    ASSERT_TRUE(step(QStringLiteral("await length=%1 width=%2 height=%3 serial=%4 within 10")
                         .arg(length, width, height, serial)));
    const QJsonObject* shown = lastEvent("status");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ((*shown)["state"].toInt(), window->kestran().UpdateSystemState());

    ASSERT_TRUE(step("save"));
    ASSERT_TRUE(step("await code=9 within 60")) << status().toStdString();
    QSqlQuery row;
    row.prepare(QStringLiteral("SELECT length, width, height FROM MEASURE WHERE id = ?"));
    row.addBindValue(serial);
    ASSERT_TRUE(row.exec());
    ASSERT_TRUE(row.next()) << "no MEASURE row " << serial.toStdString();
    EXPECT_EQ(row.value(0).toString(), length);
    EXPECT_EQ(row.value(1).toString(), width);
    EXPECT_EQ(row.value(2).toString(), height);

    ASSERT_TRUE(step("close"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000));
    // Remote control: nothing waited on a box.
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.shown().join(u'\n').toStdString();
    // The program ends with its window (this test keeps the event loop): the status stops.
    window.reset();
    EXPECT_FALSE(nextEvent({"silence"}, 10).isEmpty()) << "status datagrams without a station";
}

// A command port that cannot be bound is said on the status line; the status still goes out.
TEST_F(RemoteLaneTest, ACommandPortInUseIsSaid)
{
    configureLink();
    // A serial LED screen that is missing is only logged: the status line is the link's.
    ASSERT_TRUE(config::WriteSetting(config::keys::led::LEDType.id, 0));
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress(QStringLiteral("127.0.0.1")), stationPort,
                              QAbstractSocket::DontShareAddress));
    QUdpSocket hostSocket;
    ASSERT_TRUE(hostSocket.bind(QHostAddress(QStringLiteral("127.0.0.1")), hostPort));
    makeWindow();
    ASSERT_NE(window->remoteLink(), nullptr);
    EXPECT_FALSE(window->remoteLink()->listening());
    EXPECT_TRUE(status().contains(QStringLiteral("127.0.0.1:%1").arg(stationPort))) << status().toStdString();
    EXPECT_TRUE(status().contains(QStringLiteral("绑定失败"))) << status().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hostSocket.hasPendingDatagrams(); }, 5000));
}

// Local control: no link, no status datagrams.
TEST_F(RemoteLaneTest, LocalControlHasNoLink)
{
    makeWindow();
    EXPECT_EQ(window->remoteLink(), nullptr);
}

} // namespace
