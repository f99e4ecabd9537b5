// lanesim rod4 as a process: it serves until terminated, on a pseudo-terminal or a TCP port, and
// refuses bad options with exit status 2.
#include "LanesimProcess.h"
#include "drivers/link/SerialCom.h"
#include "drivers/link/TcpSocket.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/AsciiRemoteProtocol.h"
#include "drivers/rod4/ROD4BinaryProtocol.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Leuze;
using namespace Leuze::ROD4;

namespace {

using lanesimtest::kLanesim;
using lanesimtest::StartServing;
using lanesimtest::Terminate;

TEST(LanesimRod4, ServesBinaryScansOnAPseudoTerminal)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyROD4");
    QProcess lanesim;
    ASSERT_TRUE(StartServing(lanesim, {"rod4", "--pty", link, "--format", "binary", "--rate", "100", "--lane",
                                       "constant:3000", "--fault", "split"}));

    SerialCom serial;
    serial.setPortName(link.toLocal8Bit().constData());
    serial.open();
    ASSERT_TRUE(serial.isOpen());
    AsciiRemoteProtocol ascii;
    ascii.setConnection(&serial);
    // The ASCII protocol sends the measurement configuration and the start command before binary
    // telegrams are read from the same connection.
    ASSERT_TRUE(ascii.sendCS(1, 265, 270, 0, 0));
    ASSERT_TRUE(ascii.sendM(true));
    ROD4BinaryProtocol binary;
    binary.setConnection(&serial);
    std::unique_ptr<BinaryTelegram> t;
    // Reads are retried up to 20 times until one gives a whole telegram.
    for (int i = 0; i < 20 && !t; ++i)
        t = binary.readTelegram();
    ASSERT_TRUE(t);
    // The constant lane puts every value at 3000.
    EXPECT_EQ(t->values, std::vector<uint16_t>(5, 3000));

    EXPECT_EQ(Terminate(lanesim), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link goes with the twin";
}

TEST(LanesimRod4, ServesCartesianScansOnTcp)
{
    uint16_t port = 0;
    {
        // The probe sits in its own block so the socket is closed, and the port left free, before
        // lanesim listens on it.
        sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
        port = sys::LocalPort(probe.get());
    }
    QProcess lanesim;
    ASSERT_TRUE(StartServing(lanesim, {"rod4", "--listen", QString("127.0.60.3:%1").arg(port), "--format",
                                       "ascii-cartesian", "--rate", "100", "--fault", "garbage:2"}));
    TcpSocket tcp;
    tcp.setAddress("127.0.60.3");
    tcp.setPort(port);
    tcp.open();
    ASSERT_TRUE(tcp.isOpen());
    AsciiRemoteProtocol ascii;
    ascii.setConnection(&tcp);
    ASSERT_TRUE(ascii.sendCS(1, 265, 500, 0, 0));
    ASSERT_TRUE(ascii.sendM(true));

    std::string text;
    ScanTelegram scan;
    int scans = 0;
    const double deadline = sys::Now() + 5.0;
    // The loop stops after three parsed scans or after 5 s; lines that do not parse as a
    // measurement telegram are skipped.
    while (scans < 3 && sys::Now() < deadline) {
        if (!ascii.readTelegram(text)) {
            tcp.waitReadable(50);
        } else if (ParseMeasurementTelegram(text, 235, TelegramForm::Cartesian, scan)) {
            // Parsed scans must be numbered 1, 2 and 3 in order, so the garbage lines must not use
            // up a scan number.
            EXPECT_EQ(scan.scanNumber, ++scans);
        }
    }
    EXPECT_EQ(scans, 3);
    EXPECT_EQ(Terminate(lanesim), 0);
}

TEST(LanesimRod4, RefusesBadOptions)
{
    // Each case is refused with status 2: an unknown format, fault or subcommand, a zero or
    // non-numeric rate, faults with zero or unreadable counts, a listen address without a port, an
    // unknown lane, an unknown option and an option without its value.
    const QStringList cases[] = {
        {"rod4", "--format", "xml"},
        {"rod4", "--rate", "0"},
        {"rod4", "--rate", "fast"},
        {"rod4", "--fault", "garbage:0"},
        {"rod4", "--fault", "stall:x"},
        {"rod4", "--fault", "drop:0"},
        {"rod4", "--fault", "melt"},
        {"rod4", "--listen", "127.0.60.3"},
        {"rod4", "--lane", "empty:6000"},
        {"rod4", "--bogus", "1"},
        {"rod4", "--rate"},
        {"nosuchdevice"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess lanesim;
        lanesim.start(kLanesim, arguments);
        ASSERT_TRUE(lanesim.waitForFinished(5000));
        EXPECT_EQ(lanesim.exitCode(), 2);
    }
}

} // namespace
