// lanesim cml and lanesim ods as processes: the readers open their links like serial ports; bad
// options are refused with exit status 2.
#include "LanesimProcess.h"
#include "drivers/SerialTestSupport.h"
#include "drivers/serial/CmlReader.h"
#include "drivers/serial/OdsReader.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using lanesimtest::kLanesim;
using lanesimtest::StartServing;
using lanesimtest::Terminate;

class LanesimSerial : public ::testing::Test
{
protected:
    // Each test gets its own working directory for the pseudo-terminal links.
    testsupport::WorkingDir dir_;
};

TEST_F(LanesimSerial, LightCurtainAnswersItsConfigurationAndStreams)
{
    const QString link = dir_.file("ttyCML");
    QProcess lanesim;
    ASSERT_TRUE(StartServing(lanesim, {"cml", "--pty", link, "--fault", "split", "--fault", "noise:5"}));
    // The reader opens COM port 7, which this maps to the twin's pseudo-terminal link.
    serialtest::MapComPort(7, link.toStdString());

    serial::CmlReader reader;
    reader.setWaits(serial::CmlWaits::Short());
    // Initialization must succeed while the split and noise:5 faults are active.
    EXPECT_EQ(reader.initialize(), serial::CmlReader::InitOk);
    EXPECT_EQ(reader.beamStates(), std::string(96, '1')) << "an empty lane: every beam free";
    reader.close();

    EXPECT_EQ(Terminate(lanesim), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link goes with the twin";
}

TEST_F(LanesimSerial, DistanceSensorStreamsReadings)
{
    const QString link = dir_.file("ttyODS");
    QProcess lanesim;
    ASSERT_TRUE(StartServing(lanesim, {"ods", "--pty", link, "--distance", "12345", "--fault", "short:2"}));
    // The distance sensor reader opens COM port 2.
    serialtest::MapComPort(2, link.toStdString());

    serial::OdsReader reader;
    ASSERT_TRUE(reader.start());
    // More than ten readings must arrive within 5 s, and the distance must still be exactly 12345
    // under the short:2 fault.
    EXPECT_TRUE(serialtest::WaitFor([&] { return reader.readings() > 10; }, 5.0));
    EXPECT_EQ(reader.distance(), 12345);
    reader.stop();
    EXPECT_EQ(Terminate(lanesim), 0);
}

TEST_F(LanesimSerial, RefusesBadOptions)
{
    const QString link = dir_.file("tty");
    // Each case is refused with status 2, among them a cml without --pty, an unknown kind, a
    // distance of 100000 and a distance given together with a kind.
    const QStringList bad[] = {{"cml"},
                               {"cml", "--pty", link, "--fault", "bogus"},
                               {"cml", "--pty", link, "--rate", "0"},
                               {"cml", "--pty", link, "--kind", "X99"},
                               {"ods", "--pty", link, "--distance", "100000"},
                               {"ods", "--pty", link, "--distance", "1000", "--kind", "B12"},
                               {"ods", "--pty", link, "--fault", "short:x"},
                               {"ods", "--pty", link, "--speed", "-1", "--kind", "B12"}};
    for (const QStringList& arguments : bad) {
        QProcess lanesim;
        lanesim.start(kLanesim, arguments);
        ASSERT_TRUE(lanesim.waitForFinished(5000)) << arguments.join(' ').toStdString();
        EXPECT_EQ(lanesim.exitCode(), 2) << arguments.join(' ').toStdString();
        // A refused start must leave nothing at the link path.
        EXPECT_FALSE(QFileInfo(link).exists());
    }
}

} // namespace
