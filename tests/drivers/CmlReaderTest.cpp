// The light-curtain reader against the simulated curtain over a pseudo-terminal: start-up codes,
// frames decoded as sent (faults included), the "Pin.rec" recording and the end-of-pass bytes.
#include "drivers/serial/CmlReader.h"
#include "SerialTestSupport.h"
#include "engine/FakeDevices.h"
#include "pass/RecordFormat.h"
#include "pass/TextFields.h"
#include "support/TempDir.h"
#include "twins/CmlTwin.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using serial::CmlReader;

namespace {

// The serial port number that serve maps to the twin's pseudo-terminal; InitializeCodes names it
// as "7" or "COM7" and maps port 8 to a path with no device behind it.
constexpr int kPort = 7;

// Renders beam bytes as the recording's third field does, so a line of "Pin.rec" can be matched to
// the sent frame it came from.
std::string BeamText(const std::vector<std::uint8_t>& beams)
{
    std::string text;
    engine::AppendBeamString(text, beams.data(), int(beams.size()));
    return text;
}

// Every frame different: a counter in the first two beam bytes, the rest free.
twins::CurtainBeamSource CountingBeams()
{
    // The count is shared by every copy of the returned source and is atomic, so all calls draw
    // from one sequence; the 258th frame, for example, gets 0x01 and 0x02 in its first two beam
    // bytes, which makes each frame recognisable in the recording.
    auto counter = std::make_shared<std::atomic<int>>(0);
    return [counter](double) {
        const int n = ++*counter;
        std::vector<std::uint8_t> beams(12, 0xFF);
        beams[0] = std::uint8_t(n >> 8);
        beams[1] = std::uint8_t(n);
        return beams;
    };
}

class CmlReaderTest : public ::testing::Test
{
protected:
    // Builds a fresh twin, opens its pseudo-terminal and maps kPort to that path before the twin
    // starts sending; InitializeCodes calls it once per case after resetting the previous twin.
    void serve(twins::CmlTwinOptions options)
    {
        twin_ = std::make_unique<twins::CmlTwin>(std::move(options));
        std::string error;
        ASSERT_TRUE(twin_->openPty(error)) << error;
        serialtest::MapComPort(kPort, twin_->ptyPath());
        twin_->start();
        reader_.setWaits(serial::CmlWaits::Short());
    }

    // Recording prefixes are made with dir_.file, so every "Pin.rec" lands in the test's own
    // working directory.
    testsupport::WorkingDir dir_;
    std::unique_ptr<twins::CmlTwin> twin_;
    CmlReader reader_; // declared after the twin: it goes first
};

TEST_F(CmlReaderTest, InitializeConfiguresTheCurtainAndReadsAllBeamsFree)
{
    serve({});
    EXPECT_EQ(reader_.initialize(), CmlReader::InitOk);
    EXPECT_TRUE(twin_->outputOn()) << "the configuration switched the output on";
    // Each of the three configuration frames is sent kConfigurationCopies times, and the twin
    // answers every copy and rejects none.
    EXPECT_EQ(twin_->requestsAnswered(), 3 * CmlReader::kConfigurationCopies);
    EXPECT_EQ(twin_->requestsRejected(), 0);
    EXPECT_EQ(reader_.beamStates(), std::string(96, '1'));
    EXPECT_FALSE(reader_.running()) << "the trial read ends the reader";
    EXPECT_TRUE(reader_.isOpen());
    EXPECT_EQ(reader_.rayBytes(), 12);
    EXPECT_EQ(reader_.interval(), 5);
}

TEST_F(CmlReaderTest, InitializeCodes)
{
    struct Case
    {
        const char* name;
        const char* comPort;
        const char* rays;
        bool silent;
        int code;
    } cases[] = {
        {"port named the Windows way", "COM7", "12", false, CmlReader::InitOk},
        {"fewer beam bytes", "7", "2", false, CmlReader::InitOk},
        {"port without a device", "8", "12", false, CmlReader::InitPortNotOpen},
        {"port number out of range", "0", "12", false, CmlReader::InitPortNotOpen},
        {"silent curtain", "7", "12", true, CmlReader::InitNoData},
        {"no beam bytes asked for", "7", "0", false, CmlReader::InitNoData},
    };
    // Port 8 leads to a path with no device, so opening it fails and initialize reports
    // InitPortNotOpen.
    serialtest::MapComPort(8, "/dev/kestran-no-such-port");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twins::CmlTwinOptions options;
        options.faults.silent = c.silent;
        // The settings are written after serve and read by initialize; the reader is closed and
        // the twin reset at the end of each case, so the next case starts on a fresh curtain.
        serve(options);
        serialtest::SetIni("CML", "ComPort", c.comPort);
        serialtest::SetIni("CML", "NumberOfRay", c.rays);
        EXPECT_EQ(reader_.initialize(), c.code);
        reader_.close();
        twin_.reset();
    }
}

TEST_F(CmlReaderTest, RecordsEveryFrameAsSentDespiteFaults)
{
    // Of a read that brings several frames only the newest complete one is decoded, so a reader held
    // up by a busy machine records fewer; a stray start byte can cost the frame around it. What is
    // recorded is always a frame as sent, in order.
    struct Case
    {
        const char* name;
        twins::CmlFaults faults;
    } cases[] = {
        {"clean", {}},
        {"split frames", {.split = true}},
        {"five-byte pieces", {.chunkBytes = 5}},
        {"line noise", {.noiseEvery = 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twins::CmlTwinOptions options;
        options.faults = c.faults;
        options.beams = CountingBeams();
        serve(options);
        ASSERT_EQ(reader_.initialize(), CmlReader::InitOk);
        ASSERT_TRUE(reader_.startReading());
        // Each pass under a name of its own: a recording never writes over an earlier one.
        const QString prefix = dir_.file(QStringLiteral("pass%1$").arg(&c - cases));
        reader_.startRecording(prefix);
        ASSERT_TRUE(reader_.isRecording());
        const int firstFrame = twin_->framesSent();
        // Waits up to five seconds for 25 more frames from the twin, enough for the recorded count
        // checked below.
        ASSERT_TRUE(serialtest::WaitFor([&] { return twin_->framesSent() >= firstFrame + 25; }, 5.0));
        EXPECT_TRUE(reader_.stopRecording());
        reader_.stopReading();
        // The sent frames are copied before the twin is reset, since they are gone once the twin
        // is destroyed.
        const std::vector<std::vector<std::uint8_t>> sent = twin_->sentBeams();
        reader_.close();
        twin_.reset();

        QFile file(prefix + "Pin.rec");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content.endsWith("\r\n"));
        engine::LineReader lines(std::string_view(content.constData(), size_t(content.size())));
        std::vector<std::string_view> fields;
        std::string_view line;
        size_t next = 0; // recorded frames are sent frames, in order
        int recorded = 0;
        while (lines.Next(line)) {
            engine::SplitTabs(line, fields);
            ASSERT_EQ(fields.size(), 3u) << line;
            EXPECT_EQ(fields[0], "0.000") << "no front scanner: the time is never refreshed";
            EXPECT_EQ(fields[1], "0");
            // Recorded lines must appear among the sent frames in the same order, with gaps
            // allowed: if A B C D were sent and A C recorded, next moves to 1 after A, skips B and
            // stops at C, ending at 3.
            while (next < sent.size() && BeamText(sent[next]) != fields[2])
                ++next;
            ASSERT_LT(next, sent.size()) << "recorded a frame that was not sent: " << fields[2];
            ++next;
            ++recorded;
        }
        // Only about half of the frames must be recorded, because dropped frames are allowed.
        EXPECT_GE(recorded, 12) << "of about 25 frames";
    }
}

TEST_F(CmlReaderTest, KeepsTheLastDistanceWhileNoneIsTaken)
{
    serve({});
    std::atomic<int> frontDistance{21000};
    std::atomic<bool> measuring{false};
    // Returns nothing while measuring is false; every other call lowers the distance by 10 (21000,
    // 20990, 20980, ...), so two successive takings always differ by 10.
    reader_.setDistanceProbe([&]() -> std::optional<int> {
        if (!measuring)
            return std::nullopt;
        return frontDistance -= 10;
    });
    ASSERT_EQ(reader_.initialize(), CmlReader::InitOk);
    EXPECT_EQ(reader_.distance(), 0) << "not measuring: nothing taken";
    ASSERT_TRUE(reader_.startReading());
    measuring = true;
    reader_.startRecording(dir_.file("a$"));
    ASSERT_TRUE(reader_.isRecording());
    const long long before = reader_.framesDecoded();
    ASSERT_TRUE(serialtest::WaitFor([&] { return reader_.framesDecoded() >= before + 10; }, 5.0));
    measuring = false;
    const int last = reader_.distance();
    EXPECT_LT(last, 21000);
    EXPECT_GT(reader_.scanTime(), 0);
    ASSERT_TRUE(serialtest::WaitFor([&] { return reader_.framesDecoded() >= before + 15; }, 5.0));
    EXPECT_EQ(reader_.distance(), last) << "kept while the front scanner does not measure";
    // The taking before the last one was exactly one step higher, since each call to the probe
    // lowers the distance by 10.
    EXPECT_EQ(reader_.previousDistance(), last + 10);
    // The thread's end closes the recording.
    reader_.setRunning(false);
    ASSERT_TRUE(serialtest::WaitFor([&] { return !reader_.isRecording(); }, 2.0));

    QFile file(dir_.file("a$Pin.rec"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines end in "\r\n"; splitting on '\n' leaves the '\r', which trimmed removes before the
    // fields are split on tabs.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 10);
    const QList<QByteArray> first = lines[0].trimmed().split('\t');
    ASSERT_EQ(first.size(), 3);
    EXPECT_GT(first[0].toDouble(), 0);
    EXPECT_LT(first[1].toInt(), 21000);
    EXPECT_EQ(first[2], QByteArray(96, '1'));
}

// The front scanner's distance while it measures; the distance sensor's while it reads, which it does
// only in place of the front scanner; otherwise the last distance stays.
TEST_F(CmlReaderTest, DistanceComesFromTheFrontScannerOrTheSensorStandingIn)
{
    // The distance is atomic because the test thread changes it while the reader's thread reads
    // it.
    struct Front : fakes::FakeFront
    {
        std::atomic<int> at{0};
        int distance() const override { return at; }
    } front;
    fakes::FakeDistanceSensor sensor; // reads 15000 while started
    serve({});
    reader_.setFrontScanner(&front);
    reader_.setDistanceSensor(&sensor);
    ASSERT_EQ(reader_.initialize(), CmlReader::InitOk);
    ASSERT_TRUE(reader_.startReading());

    struct Step
    {
        const char* name;
        int frontState;
        int frontDistance;
        bool sensorRuns;
        int recorded;
    } steps[] = {
        {"front measuring", engine::kStateMeasuring, 20000, false, 20000},
        {"front stopped after a passage", engine::kStateNotMeasuring, 19000, false, 20000},
        {"front acquiring, not measuring", engine::kStateAcquiring, 18000, false, 20000},
        // The engine puts even a front scanner it could not connect into the measuring state.
        {"the sensor stands in", engine::kStateMeasuring, 0, true, 15000},
        {"the sensor stands in, front idle", engine::kStateIdle, 0, true, 15000},
        {"front measuring again", engine::kStateMeasuring, 16000, false, 16000},
    };
    // Each step sets the front state, its distance and the sensor, then waits for frames decoded
    // under these settings; rows in which neither the front measures with a distance nor the
    // sensor runs expect the previous value, 20000.
    for (const Step& step : steps) {
        front.currentState = step.frontState;
        front.at = step.frontDistance;
        sensor.running = step.sensorRuns;
        const long long before = reader_.framesDecoded();
        // Two frames are waited for, not one, so that at least one is decoded entirely under the
        // new settings.
        ASSERT_TRUE(serialtest::WaitFor([&] { return reader_.framesDecoded() >= before + 2; }, 3.0))
            << step.name;
        EXPECT_EQ(reader_.distance(), step.recorded) << step.name;
    }
}

TEST_F(CmlReaderTest, EndOfPassAndRestart)
{
    serve({});
    ASSERT_EQ(reader_.initialize(), CmlReader::InitOk);
    ASSERT_TRUE(reader_.startReading());
    engine::LightCurtainDevice& control = reader_;
    // Sent through the engine's device interface; the twin counts the end-of-pass bytes it
    // receives and must see exactly kEndOfPassCopies.
    control.sendEndOfPass();
    EXPECT_TRUE(
        serialtest::WaitFor([&] { return twin_->endOfPassBytes() == CmlReader::kEndOfPassCopies; }, 2.0))
        << twin_->endOfPassBytes();
    control.setRunning(false);
    EXPECT_FALSE(reader_.running());

    // The next measurement starts the reader again on the open port, beam states cleared.
    ASSERT_TRUE(reader_.startReading());
    // A second start on a running reader still reports success.
    EXPECT_TRUE(reader_.startReading()) << "a running reader is left running";
    const long long before = reader_.framesDecoded();
    EXPECT_TRUE(serialtest::WaitFor([&] { return reader_.framesDecoded() > before + 3; }, 2.0));
    EXPECT_EQ(reader_.beamStates().size(), 96u);

    reader_.close();
    EXPECT_FALSE(reader_.isOpen());
    EXPECT_FALSE(reader_.running());
    reader_.sendEndOfPass(); // nothing to send to: no effect
    // startReading opens the port again when it is closed.
    EXPECT_TRUE(reader_.startReading());
    EXPECT_TRUE(reader_.isOpen());
}

TEST_F(CmlReaderTest, RecordingThatCannotBeCreatedRecordsNothingAndSaysSo)
{
    serve({});
    // The folder does not exist, so no recording starts and the first stopRecording reports false;
    // the second reports true because nothing was started after it.
    reader_.startRecording(dir_.file("no/such/folder/x$"));
    EXPECT_FALSE(reader_.isRecording());
    EXPECT_FALSE(reader_.stopRecording()) << "the pass has no light-curtain recording";
    EXPECT_TRUE(reader_.stopRecording()) << "nothing was started since";

    // A recording whose file already exists is refused, and the earlier file keeps its contents.
    dir_.write("earlier$Pin.rec", "an earlier pass\r\n");
    reader_.startRecording(dir_.file("earlier$"));
    EXPECT_FALSE(reader_.isRecording());
    EXPECT_FALSE(reader_.stopRecording());
    QFile file(dir_.file("earlier$Pin.rec"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "an earlier pass\r\n");
}

} // namespace
