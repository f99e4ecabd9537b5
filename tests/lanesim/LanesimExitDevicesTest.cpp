// lanesim led, axle, weight and camera as processes, read by the station's device objects.
#include "LanesimProcess.h"
#include "devices/aux/AxleSensor.h"
#include "devices/aux/HttpCamera.h"
#include "devices/aux/LedScreen.h"
#include "devices/aux/WeighingDevice.h"
#include "drivers/SerialTestSupport.h"
#include "support/JpegDecode.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using lanesimtest::kLanesim;
using lanesimtest::StartServing;
using lanesimtest::Terminate;

// Each test has its own working directory, which holds the pty links and the per-user settings
// store.
class LanesimExitDevices : public ::testing::Test
{
protected:
    // The per-user store of this test only: its defaults give the axle sensor and the scale their ports.
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.file(QStringLiteral("user")));
    }

    testsupport::WorkingDir dir_;
};

TEST_F(LanesimExitDevices, RefusesBadOptions)
{
    // The link path is shared by every refused command and must not exist after any of them.
    const QString link = dir_.file("tty");
    // Each argument list is expected to end lanesim with exit status 2 before a pty link is made.
    // The lists cover a missing --pty or --kind, out-of-range or malformed numbers, unknown names,
    // and options that the subcommand does not take.
    const QStringList bad[] = {{"led"},
                               {"led", "--pty", link, "--kind", "H11"},
                               {"led", "--pty", link, "--rate", "5"},
                               {"axle", "--pty", link},
                               {"axle", "--pty", link, "--kind", "X99"},
                               {"axle", "--pty", link, "--kind", "H11", "--fault", "noise:0"},
                               {"weight", "--pty", link, "--mass", "1000000"},
                               {"weight", "--pty", link, "--mass", "10", "--kind", "H11"},
                               {"weight", "--pty", link, "--fault", "split:2"},
                               {"camera", "--listen", "192.168.1.31:80"},
                               {"camera", "--number", "3"},
                               {"camera", "--fault", "slow:x"},
                               {"camera", "--snapshot", "snapshot.jpg"}};
    for (const QStringList& arguments : bad) {
        QProcess lanesim;
        lanesim.start(kLanesim, arguments);
        // If the process is still running after five seconds, lanesim accepted the options, and
        // the assertion stops the loop there.
        ASSERT_TRUE(lanesim.waitForFinished(5000)) << arguments.join(' ').toStdString();
        EXPECT_EQ(lanesim.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo(link).exists());
    }
}

TEST_F(LanesimExitDevices, LedPrintsTheLinesShown)
{
    QProcess led;
    ASSERT_TRUE(StartServing(led, {"led", "--pty", dir_.file("ttyLED")}));
    // Port number 4 is mapped to the pty, and the screen's options below use the same number.
    serialtest::MapComPort(4, dir_.file("ttyLED").toStdString());
    aux::LedScreen::Options o;
    o.kind = aux::LedScreen::Kind::Serial;
    o.port = 4;
    o.pauses = aux::LedPauses::None();
    aux::LedScreen screen(o);
    // The port is still closed when this is called, so nothing reaches lanesim. The four lines
    // read below are the greeting alone.
    screen.showWaiting(QStringLiteral("豫A12345"));
    screen.greet(); // opens the port: nothing was shown before
    std::vector<QJsonObject> lines;
    const double deadline = sys::Now() + 5;
    // Each wait is capped at 100 ms so that the five-second deadline is checked between reads.
    while (lines.size() < 4 && sys::Now() < deadline) {
        if (led.canReadLine() || led.waitForReadyRead(100))
            lines.push_back(QJsonDocument::fromJson(led.readLine()).object());
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["event"].toString(), "led");
    EXPECT_TRUE(lines[0]["blank"].toBool());
    EXPECT_EQ(lines[2]["text"].toString(), QStringLiteral("车辆尺寸测量系统"));
    EXPECT_EQ(lines[3]["line"].toInt(), 2);
    EXPECT_EQ(lines[3]["text"].toString(), QStringLiteral("   欢迎您！  "));
    EXPECT_EQ(Terminate(led), 0);
}

TEST_F(LanesimExitDevices, AxleAndWeight)
{
    QProcess axle, weight;
    // With --fault together, each tyre's three letters arrive in one write.
    ASSERT_TRUE(StartServing(axle, {"axle", "--pty", dir_.file("ttyAXLE"), "--kind", "H11", "--speed", "5000",
                                    "--start-in", "0.5", "--fault", "together"}));
    // The reading must still settle on 7800 despite the split and noise faults.
    ASSERT_TRUE(StartServing(weight, {"weight", "--pty", dir_.file("ttyWEIGHT"), "--mass", "7800", "--fault",
                                      "split", "--fault", "noise:3", "--rate", "40"}));
    // Numbers 3 and 5 are the ports that openFromSettings and apply are expected to resolve from
    // the per-user defaults.
    serialtest::MapComPort(3, dir_.file("ttyAXLE").toStdString());
    serialtest::MapComPort(5, dir_.file("ttyWEIGHT").toStdString());

    aux::AxleSensor sensor;
    ASSERT_TRUE(sensor.openFromSettings());
    ASSERT_TRUE(sensor.startSampling());
    aux::WeighingDevice scale;
    QSignalSpy weights(&scale, &aux::WeighingDevice::weightRead);
    ASSERT_TRUE(scale.apply(true, true));
    // Three readings are awaited before checking, so the checked value does not rest on a single
    // frame.
    ASSERT_TRUE(testsupport::WaitForCount(weights, 3));
    EXPECT_EQ(scale.lastWeight(), 7800);

    // Two axles, the three letters of each tyre in one write.
    ASSERT_TRUE(serialtest::WaitFor([&] { return sensor.samples().size() >= 6; }, 10));
    std::string letters;
    for (const aux::AxleSample& s : sensor.samples())
        letters += s.letter;
    // Six samples from two axles, each tyre giving B, C, A in that order.
    EXPECT_EQ(letters, "BCABCA");
    // The readers are stopped before their lanesim processes are ended.
    sensor.stopSampling();
    scale.stop();
    EXPECT_EQ(Terminate(axle), 0);
    EXPECT_EQ(Terminate(weight), 0);
}

TEST_F(LanesimExitDevices, CameraServesNumberedPictures)
{
    // A port free on the camera's address.
    sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.61.3"), 0, 1);
    const uint16_t port = sys::LocalPort(probe.get());
    // The probe only picks a free port number. It is closed so that lanesim can bind that port
    // itself.
    probe.reset();
    const QString address = QStringLiteral("127.0.61.3:%1").arg(port);
    QProcess camera;
    ASSERT_TRUE(StartServing(
        camera, {"camera", "--listen", address, "--number", "2", "--user", "lane", "--password", "exit"},
        "lanesim camera: serving on " + address.toLatin1()));
    aux::HttpCameraClient client(address, "lane", "exit");
    QSignalSpy fetched(&client, &aux::CameraClient::snapshotFetched);
    // The 7 is a tag that comes back as the first argument of snapshotFetched.
    client.fetchSnapshot(7);
    ASSERT_TRUE(testsupport::WaitForCount(fetched, 1));
    EXPECT_EQ(fetched.at(0).at(0).toULongLong(), 7u);
    const QByteArray jpeg = fetched.at(0).at(1).toByteArray();
    // The picture's JPEG comment carries camera=2, the number given with --number.
    EXPECT_TRUE(testsupport::JpegComment(jpeg).value_or("").startsWith("kestran-camera camera=2 clock="));

    // Same address and user, wrong password: opening must fail with Unauthorized.
    aux::HttpCameraClient wrong(address, "lane", "wrong");
    QSignalSpy refused(&wrong, &aux::CameraClient::openFailed);
    wrong.open();
    ASSERT_TRUE(testsupport::WaitForCount(refused, 1));
    EXPECT_EQ(refused.at(0).at(0).value<aux::CameraError>(), aux::CameraError::Unauthorized);
    EXPECT_EQ(Terminate(camera), 0);
}

} // namespace
