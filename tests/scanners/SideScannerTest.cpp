// The side scanner: settings, link and protocol choice, its acquisition thread against the scanner's
// twin, the three kinds of background and the current profile of a measuring scan.
#include "Telegrams.h"
#include "drivers/scanners/ROD4Scanner.h"
#include "pass/BackgroundFile.h"
#include "pass/ConsoleOut.h"
#include "support/TempDir.h"
#include "twins/Rod4Faults.h"
#include "twins/Rod4Twin.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace scanners;
using namespace testscans;

namespace {

// A twin of the left scanner streaming the empty simulated lane; the INI file points the left
// scanner at it.
class SideScannerTest : public ::testing::Test
{
protected:
    // Every console line is collected into `console`, one per line with a trailing newline, so a
    // test can compare the exact text the scanner printed.
    void SetUp() override
    {
        engine::SetConsoleSink([this](std::string_view line) { console += QString::fromUtf8(line) + "\n"; });
    }
    // The sink captures `this`, so it is cleared before the fixture goes away; a later message
    // would otherwise write into a destroyed string.
    void TearDown() override { engine::SetConsoleSink(nullptr); }

    // Starts a twin that streams the empty simulated left lane at `rateHz` scans per second in the
    // given telegram format; call it before `writeIni` so the INI file gets the twin's port.
    void startTwin(double rateHz = 25, twins::Rod4Format format = twins::Rod4Format::AsciiPolar)
    {
        twins::Rod4TwinOptions o;
        o.rateHz = rateHz;
        o.format = format;
        const std::vector<std::uint16_t> empty = EmptySide(side);
        // Beams outside the scanner's window read 0; the empty lane's ranges are copied in from
        // `side.startBeam`, so window beam 0 lands on scanner beam 265 for the default lane.
        o.ranges = [empty, this](const twins::Rod4ScanRequest&, twins::Rod4Ranges& r) {
            r.fill(0);
            std::copy(empty.begin(), empty.end(), r.begin() + side.startBeam);
        };
        twin = std::make_unique<twins::Rod4Twin>(std::move(o));
        std::string error;
        // Port 0 lets the system choose a free port; `twin->port()` reports it afterwards.
        ASSERT_TRUE(twin->listenTcp("127.0.60.3", 0, error)) << error;
        twin->start();
    }

    // Without a twin the file names port 1, where nothing listens. `calibration` adds lines after
    // the fixed height and offset; "MeasureStart%20=1" is how QSettings writes a key whose name
    // ends in a space.
    void writeIni(const QString& connection = "Protocol=ASCII_POLAR", const QString& calibration = {})
    {
        // HeightLeft and OffsetLeft are the values `ConnectReadsTheSettings` expects back from
        // `height()` and `offset()`.
        dir.write("RAR4ezerIdarav.ini",
                  QStringLiteral("[TCP]\nIPLeft=127.0.60.3\nPort=%1\n[Connection]\n%2\n"
                                 "[Calibration]\nHeightLeft=5000\nOffsetLeft=-1708\n%3\n")
                      .arg(twin ? twin->port() : 1)
                      .arg(connection, calibration)
                      .toUtf8());
    }

    // `ScannerWaits::None()` drops the fixed waits so the tests run quickly; tests that need a
    // silence limit or reconnection delay set their own waits afterwards.
    void makeScanner()
    {
        scanner = std::make_unique<ROD4Scanner>(true);
        scanner->setWaits(ScannerWaits::None());
    }

    testsupport::WorkingDir dir;
    sim::SideScannerSetup side = sim::DefaultLane().left;
    std::unique_ptr<twins::Rod4Twin> twin;
    std::unique_ptr<ROD4Scanner> scanner;
    QString console;
};

TEST_F(SideScannerTest, ConnectReadsTheSettings)
{
    startTwin();
    writeIni("Protocol=ASCII_POLAR", "MeasureStart%20=1");
    makeScanner();
    EXPECT_EQ(scanner->state(), engine::kStateIdle);
    // Before the connect the scanner is idle; connecting reads the INI file and moves it to the
    // connected state.
    ASSERT_TRUE(scanner->connectScanner(true));
    EXPECT_EQ(scanner->state(), engine::kStateConnected);
    EXPECT_EQ(scanner->height(), 5000);
    EXPECT_EQ(scanner->offset(), -1708);
    // The value 1 comes from the calibration line passed to `writeIni` above.
    EXPECT_EQ(scanner->measureStart(), 1);
    EXPECT_FALSE(scanner->cartesian());
    EXPECT_FALSE(scanner->hasBinaryProtocol());
}

TEST_F(SideScannerTest, LinkKindIsCaseSensitive)
{
    // Only "SERIAL" makes a serial link; "serial" is a TCP link like any other text.
    startTwin();
    writeIni("Protocol=ASCII_POLAR\nType=serial");
    makeScanner();
    EXPECT_TRUE(scanner->connectScanner(true));
    EXPECT_FALSE(scanner->isSerialLink());
}

TEST_F(SideScannerTest, UnreachableScannerIsConnectedStateWithoutLink)
{
    // `writeIni` is called without a twin, so the file names port 1.
    writeIni(); // port 1 on 127.0.60.3: nobody listens
    makeScanner();
    EXPECT_FALSE(scanner->connectScanner(true));
    // The state records that a connect was tried, while `connected()` reports whether a link
    // exists.
    EXPECT_EQ(scanner->state(), engine::kStateConnected);
    EXPECT_FALSE(scanner->connected());
    EXPECT_FALSE(scanner->startAcquisition()) << "no thread without a link";
}

TEST_F(SideScannerTest, BinaryScansAreReadLikeAsciiOnes)
{
    // "BINARY" is the protocol setting's default: no Protocol key at all.
    startTwin(200, twins::Rod4Format::Binary);
    writeIni("Type=TCP");
    makeScanner();
    ASSERT_TRUE(scanner->connectScanner(true));
    EXPECT_TRUE(scanner->hasBinaryProtocol());
    // A background is needed before measuring, so that the empty lane is recognised as no object.
    scanner->buildBackgroundFromGeometry(side.areaX, side.areaY);
    ASSERT_TRUE(scanner->startAcquisition());
    scanner->startMeasuring();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner->counters().scans >= 20; }, 5000));
    // The empty lane (binary ranges lose their lowest bit) is the background: no object.
    EXPECT_FALSE(scanner->objectIn());
    scanner->stopAcquisition();
    EXPECT_EQ(scanner->acquisitionResult(), 0);
    EXPECT_EQ(scanner->counters().missed, 0u);
    // The sequence is the same as in the ASCII acquisition test below, except that starting and
    // stopping the stream is "SB+" and "SB-" here where that test sees "M+". The configure command
    // carries the window 265 to 500.
    std::vector<std::string> expected{"M-"};
    for (int segment = 1; segment <= 12; ++segment)
        expected.push_back("DS " + std::to_string(segment));
    expected.insert(expected.end(), {"CS 1 265 500 0 0", "SB+", "SB-", "M-"});
    // The last command can still be on its way when `stopAcquisition` returns, so the list is
    // compared only once it is long enough.
    EXPECT_TRUE(QTest::qWaitFor([&] { return twin->commands().size() >= expected.size(); }, 5000));
    EXPECT_EQ(twin->commands(), expected);
}

TEST_F(SideScannerTest, LostLinkIsOpenedAgainAndConfigured)
{
    startTwin(100);
    writeIni();
    makeScanner();
    ScannerWaits waits = ScannerWaits::None();
    // The lost link is opened again after a tenth of a second.
    waits.reconnectFirstMs = 100;
    scanner->setWaits(waits);
    ASSERT_TRUE(scanner->connectScanner(true));
    ASSERT_TRUE(scanner->startAcquisition());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanner->counters().scans >= 5; }, 5000));
    EXPECT_TRUE(scanner->linkUp());

    twins::Rod4Faults drop;
    // The twin drops its next connection, which the scanner sees as one link loss followed by one
    // reconnection.
    drop.dropNext = true;
    twin->setFaults(drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanner->reconnections() == 1; }, 5000));
    EXPECT_EQ(scanner->linkLosses(), 1);
    const auto before = scanner->counters().scans;
    // More than five further scans after the reconnection show that the new link streams.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner->counters().scans > before + 5; }, 5000));
    EXPECT_TRUE(scanner->linkUp());
    // Two connections: the first one and the reconnection.
    EXPECT_EQ(twin->connectionsAccepted(), 2);
    const std::vector<std::string> commands = twin->commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CS 1 265 500 0 0"), 2)
        << "the scanner is configured again on the new connection";
    EXPECT_EQ(scanner->counters().missed, 0u) << "scans sent while nobody listened are not missed";
}

TEST_F(SideScannerTest, OnlyScansAreSignsOfLife)
{
    struct Case
    {
        const char* name;
        const char* fault;
        bool lost;
    };
    // A stall of 200 ms stays under the 600 ms silence limit. Junk keeps bytes flowing but carries
    // no scan, so after 600 ms without a scan the link counts as lost.
    const Case cases[] = {
        {"a stall shorter than the silence limit", "stall:once:200", false},
        {"framed telegrams that carry no scan", "junk", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startTwin(100);
        writeIni();
        makeScanner();
        ScannerWaits waits = ScannerWaits::None();
        waits.linkSilenceMs = 600;
        // The first reconnection is a minute away, so a lost link stays down for the rest of the
        // case and `linkUp()` stays false.
        waits.reconnectFirstMs = 60000; // one loss, no reconnection within the test
        scanner->setWaits(waits);
        ASSERT_TRUE(scanner->connectScanner(true));
        ASSERT_TRUE(scanner->startAcquisition());
        ASSERT_TRUE(QTest::qWaitFor([&] { return scanner->counters().scans >= 5; }, 5000));
        twins::Rod4Faults faults;
        ASSERT_TRUE(twins::ParseRod4Fault(c.fault, faults));
        twin->setFaults(faults);
        // 1500 ms covers the silence limit and the fault itself with room to spare.
        QTest::qWait(1500);
        EXPECT_EQ(scanner->linkLosses(), c.lost ? 1 : 0);
        EXPECT_EQ(scanner->linkUp(), !c.lost);
        // Each case gets a fresh twin on a new port and a fresh scanner with zeroed counters.
        scanner.reset();
        twin.reset();
    }
}

TEST_F(SideScannerTest, AcquisitionConfiguresTheScannerAndStopsIt)
{
    startTwin(200);
    writeIni();
    makeScanner();
    ASSERT_TRUE(scanner->connectScanner(true));
    // The window set here is what the configure command "CS 1 265 500 0 0" carries.
    scanner->setStartBeam(265);
    scanner->setEndBeam(500);
    ASSERT_TRUE(scanner->startAcquisition());
    EXPECT_EQ(scanner->state(), engine::kStateAcquiring);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner->counters().scans >= 20; }, 5000));
    scanner->stopAcquisition();
    // Stopping ends the acquisition thread and returns the scanner to idle.
    EXPECT_EQ(scanner->state(), engine::kStateIdle);
    EXPECT_EQ(scanner->acquisitionResult(), 0);
    EXPECT_EQ(scanner->counters().missed, 0u);

    std::vector<std::string> expected{"M-"};
    for (int segment = 1; segment <= 12; ++segment)
        expected.push_back("DS " + std::to_string(segment));
    expected.insert(expected.end(), {"CS 1 265 500 0 0", "M+", "M-"});
    // The last command is on its way to the twin when the thread has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return twin->commands().size() >= expected.size(); }, 5000));
    EXPECT_EQ(twin->commands(), expected);

    // Disconnecting sends one more command, checked below to be "M-".
    scanner->disconnectScanner();
    EXPECT_FALSE(scanner->connected());
    EXPECT_TRUE(QTest::qWaitFor([&] { return twin->commands().size() > expected.size(); }, 5000));
    EXPECT_EQ(twin->commands().back(), "M-") << "the scanner is told to stop before the link goes";
}

TEST_F(SideScannerTest, BackgroundFromLiveScansIsSavedAfter250Scans)
{
    // At 1000 scans per second the 250-scan build takes about a quarter of a second.
    startTwin(1000);
    writeIni();
    makeScanner();
    ASSERT_TRUE(scanner->connectScanner(true));
    ASSERT_TRUE(scanner->startAcquisition());
    QSignalSpy ok(scanner.get(), &ROD4Scanner::BackgroundOK);
    ASSERT_TRUE(scanner->resetBackground());
    // The build runs on the acquisition thread; the state moves from building to ready when it
    // ends.
    EXPECT_EQ(scanner->state(), engine::kStateBuildingBackground);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner->state() == engine::kStateBackgroundReady; }, 10000));
    EXPECT_EQ(ok.count(), 1);
    EXPECT_GE(scanner->counters().scans, 251u);
    const std::vector<int> expected = sim::SideBackground(side);
    // The twin's ranges have no noise, so the mean of the scans equals the geometric background
    // exactly.
    EXPECT_EQ(scanner->background(), expected);

    QFile file(dir.file("Background/Left.bkg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines end in CR LF; splitting on '\n' leaves the '\r' on each line. The first line holds the
    // window's start and end beam separated by a tab.
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines[0], "265\t500\r");
    EXPECT_TRUE(lines[1].startsWith(QByteArray::number(expected[0]) + "\t"));

    // A new build from there, and none while measuring.
    EXPECT_TRUE(scanner->resetBackground());
    scanner->startMeasuring();
    // A new build is refused while measuring, and the state stays measuring.
    EXPECT_FALSE(scanner->resetBackground());
    EXPECT_EQ(scanner->state(), engine::kStateMeasuring);
}

TEST_F(SideScannerTest, BackgroundFileOfAnotherWindowIsRefusedWhileAcquiring)
{
    startTwin(200);
    writeIni();
    makeScanner();
    ASSERT_TRUE(scanner->connectScanner(true));
    ASSERT_TRUE(scanner->startAcquisition());
    dir.write("other.bkg", "270\t500\n1\t2\t\n");
    // The file's window starts at beam 270 while the running scanner uses 265, so it is refused
    // and the start beam is unchanged.
    EXPECT_FALSE(scanner->loadBackground("other.bkg"));
    EXPECT_EQ(scanner->startBeam(), 265);
    dir.write("same.bkg", "265\t500\n1\t2\t\n");
    EXPECT_TRUE(scanner->loadBackground("same.bkg"));
    EXPECT_EQ(scanner->state(), engine::kStateBackgroundReady);
}

TEST_F(SideScannerTest, BackgroundFileWithAShortLineIsZeroFilled)
{
    makeScanner();
    // The window 265 to 270 holds five beams, but the line gives only two ranges.
    dir.write("Background/Left.bkg", "265\t270\n4000\t4100\t\n");
    ASSERT_TRUE(scanner->loadBackground("Background/Left.bkg"));
    // The missing three ranges are filled with zeros.
    EXPECT_EQ(scanner->beamCount(), 5);
    EXPECT_EQ(scanner->background(), (std::vector<int>{4000, 4100, 0, 0, 0}));
    EXPECT_TRUE(scanner->backgroundReady());
    // No thread reads scans yet: the scanner does not claim to be waiting with a background.
    EXPECT_EQ(scanner->state(), engine::kStateIdle);
}

TEST_F(SideScannerTest, UnreadableBackgroundFiles)
{
    makeScanner();
    EXPECT_FALSE(scanner->loadBackground("Background/Left.bkg"));
    EXPECT_EQ(console, "can not open the bkg file\n");
    // The window runs from beam 0 to 529.
    dir.write("wide.bkg", "0\t529\n");
    EXPECT_FALSE(scanner->loadBackground("wide.bkg")) << "beam 528 is no window end";
    // The two beams are separated by a space instead of a tab.
    dir.write("garbled.bkg", "265 500\n");
    EXPECT_FALSE(scanner->loadBackground("garbled.bkg"));
    EXPECT_FALSE(scanner->backgroundReady());
    // The failed loads leave no background, and the scanner was never connected.
    EXPECT_FALSE(scanner->saveBackground()) << "nothing to save, and not connected";
}

TEST_F(SideScannerTest, BackgroundFromTheLaneGeometry)
{
    makeScanner();
    QSignalSpy ok(scanner.get(), &ROD4Scanner::BackgroundOK);
    // The area values 6000 and 4500 are passed to the geometry build; `BackgroundOK` fires once on
    // success.
    EXPECT_TRUE(scanner->buildBackgroundFromGeometry(6000, 4500));
    EXPECT_EQ(ok.count(), 1);
    EXPECT_TRUE(scanner->backgroundReady());
    // 235 is the window's beam count, 500 minus 265, and 0 is the rotation.
    EXPECT_EQ(scanner->background(), engine::GeometryBackground(6000, 4500, 265, 235, 0));
    EXPECT_FALSE(QFile::exists("Background/Left.bkg")) << "not saved";

    // A rotation of 40 shifts the window's beams by 40, which moves the last beam from 499 to 539.
    scanner->setRotation(40);
    EXPECT_FALSE(scanner->buildBackgroundFromGeometry(6000, 4500)) << "beam 539 is outside the tables";
    // The failed build also drops the background that was built before it.
    EXPECT_FALSE(scanner->backgroundReady());
}

TEST_F(SideScannerTest, ChangingTheWindowDropsTheBackground)
{
    makeScanner();
    scanner->buildBackgroundFromGeometry(6000, 4500);
    // Setting the start beam to its current value keeps the background.
    scanner->setStartBeam(265);
    EXPECT_TRUE(scanner->backgroundReady()) << "the same window keeps it";
    scanner->setEndBeam(490);
    // 490 minus 265 gives 225 beams; the stored background has 235, so it no longer fits.
    EXPECT_EQ(scanner->beamCount(), 225);
    EXPECT_FALSE(scanner->backgroundReady());
}

TEST_F(SideScannerTest, MeasuringScanBuildsTheCurrentProfile)
{
    makeScanner();
    // Telegrams are fed straight into `processTelegram`, with no twin or thread involved.
    scanner->setOffset(side.offset);
    // The height comes with the settings; a recorded header sets it as well.
    engine::SideGeometry g;
    g.isLeft = true;
    g.startBeam = side.startBeam;
    g.endBeam = side.endBeam;
    g.offset = side.offset;
    g.height = side.height;
    g.background = sim::SideBackground(side);
    // The recorded geometry supplies the height and the background that object detection compares
    // against.
    scanner->applyRecordedGeometry(g);
    scanner->startMeasuring();

    QSignalSpy scanning(scanner.get(), &ROD4Scanner::Scanning);
    // A roof 1500 mm high over window beams 20 to 60 gives at least 36 profile points, each at y =
    // 1500 within 1 mm.
    scanner->processTelegram(PolarText(WithRoof(side, 1500, 20, 60, EmptySide(side))));
    EXPECT_TRUE(scanner->objectIn());
    EXPECT_EQ(scanning.count(), 1);
    engine::ScanProfile p;
    scanner->copyCurrentProfile(p);
    ASSERT_GE(p.points.size(), 36u);
    for (const engine::ProfilePoint& point : p.points)
        EXPECT_NEAR(point.y, 1500, 1);
    // The profile's edge is the x of its point that reaches furthest.
    EXPECT_EQ(p.edge, int(std::max_element(p.points.begin(), p.points.end(), [](auto& a, auto& b) {
                              return a.x < b.x;
                          })->x));

    // The second argument is the scan number. An empty scan clears `objectIn`, and `Scanning` is
    // not emitted again.
    scanner->processTelegram(PolarText(EmptySide(side), 2));
    EXPECT_FALSE(scanner->objectIn());
    EXPECT_EQ(scanning.count(), 1);
    EXPECT_EQ(scanner->counters().scans, 2u);
    // Jumping from scan 2 to scan 5 counts two missed scans.
    scanner->processTelegram(PolarText(EmptySide(side), 5));
    EXPECT_EQ(scanner->counters().missed, 2u) << "scans 3 and 4 never came";
}

TEST_F(SideScannerTest, CartesianTelegramsAreTurnedIntoRanges)
{
    startTwin(25, twins::Rod4Format::AsciiCartesian);
    writeIni("Protocol=ASCII_CARTESIAN");
    makeScanner();
    ASSERT_TRUE(scanner->connectScanner(true));
    ASSERT_TRUE(scanner->cartesian());
    // The background is built from the geometry, as a range per beam, and compared against the
    // ranges turned from the twin's points.
    scanner->buildBackgroundFromGeometry(side.areaX, side.areaY);
    ASSERT_TRUE(scanner->startAcquisition());
    scanner->startMeasuring();
    // The twin sends the empty lane as points: as ranges it is the background, so no object.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner->counters().scans >= 5; }, 5000));
    EXPECT_FALSE(scanner->objectIn());
}

} // namespace

namespace {

TEST(AcquisitionThreadTest, PinnedOnFourAndEightProcessorsOnly)
{
    using scanners::AcquisitionProcessor;
    using scanners::AcquisitionRole;
    const struct
    {
        int processors;
        int left, right, front;
    } cases[] = {{8, 6, 5, 7}, {4, 2, 1, 3}, {2, -1, -1, -1}, {1, -1, -1, -1}, {16, -1, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(AcquisitionProcessor(c.processors, AcquisitionRole::Left), c.left) << c.processors;
        EXPECT_EQ(AcquisitionProcessor(c.processors, AcquisitionRole::Right), c.right) << c.processors;
        EXPECT_EQ(AcquisitionProcessor(c.processors, AcquisitionRole::Front), c.front) << c.processors;
    }
}

} // namespace

namespace {

// A recording never takes an earlier pass's file, and says when it is not complete.
TEST(RecordingFileTest, NeverOverwritesAndReportsItsFailures)
{
    testsupport::WorkingDir dir;
    scanners::RecordingFile recording;
    // The file name is given literally; `open` writes the header right away.
    ASSERT_TRUE(recording.open(dir.file("R$1.rec"), "head\r\n"));
    recording.append("line\r\n");
    EXPECT_TRUE(recording.finish());
    // A second `finish` with nothing opened since still reports success.
    EXPECT_TRUE(recording.finish()) << "nothing opened since";

    // An existing file is refused rather than overwritten.
    EXPECT_FALSE(recording.open(dir.file("R$1.rec"), "other\r\n")) << "the earlier pass stays";
    recording.append("lost\r\n");
    // The append after the failed open is lost, and `finish` reports it; the file keeps only the
    // first pass's header and line.
    EXPECT_FALSE(recording.finish());
    QFile file(dir.file("R$1.rec"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "head\r\nline\r\n");
}

} // namespace
