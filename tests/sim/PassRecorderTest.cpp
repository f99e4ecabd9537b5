/*
 * Checks the recording of simulated passes. record() writes one pass into a Recorded's temporary
 * directory through RecordPass, using seed 7's local start. The tests then read the files back by
 * prefixPath plus a suffix. The first test replays each side scanner's scans at its phase offset
 * and checks that exactly the scans that detect the vehicle inside [vehicleInTime, vehicleOutTime)
 * were written. The other tests check that recording is byte-for-byte deterministic and what the
 * truth JSON holds.
 */
#include "sim/PassRecorder.h"
#include "sim/VehicleKinds.h"

#include "pass/RecordFormat.h"
#include "support/TempDir.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace sim;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so the checks that follow fail instead of
    // crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> lines(const QByteArray& content)
{
    QList<QByteArray> out = content.split('\n');
    // Content that ends in a newline splits into a trailing empty element, which is removed so the
    // list holds one entry per line. Empty content gives an empty list.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

std::string timeText(double t)
{
    std::string s;
    // The time is formatted with the engine's own routine, so it matches the recorded time field
    // text exactly.
    engine::AppendTime(s, t);
    return s;
}

// The files live in `dir` and are deleted with it, so a Recorded must outlive every read of its
// pass's files.
struct Recorded
{
    QTemporaryDir dir;
    std::optional<RecordedPass> pass;
};

void record(const LaneModel& model, bool kingpin, Recorded& out)
{
    RecordSettings settings;
    settings.outDir = out.dir.path();
    settings.kingpin = kingpin;
    QString error;
    out.pass = RecordPass(model, LocalStartForSeed(7), settings, &error);
    // On failure, the message carries the recorder's error text.
    ASSERT_TRUE(out.pass) << error.toStdString();
}

} // namespace

// The recorder follows the live cycle: the passage opens with the first scan that sees the vehicle,
// a side line is written exactly for the scans of that side that see it, and the passage closes when
// 29 scans in a row of both sides have seen nothing.
TEST(PassRecorderTest, RecordsTheScansOfTheLiveCycle)
{
    PassSchedule schedule;
    schedule.startTime = ClockStartForSeed(7);
    const LaneModel model(DefaultLane(), *MakeVehicle("K33"), schedule, 7);
    Recorded r;
    record(model, false, r);
    const RecordedPass& pass = *r.pass;
    EXPECT_TRUE(pass.prefix.startsWith("Datas//1//R2024")) << pass.prefix.toStdString();
    EXPECT_TRUE(pass.prefix.endsWith("$"));

    const Lane& lane = model.lane();
    const double period = lane.scanPeriod;
    double lastSeen[2] = {0, 0};
    double firstSeen = 1e300;
    for (const bool left : {true, false}) {
        const SideScannerSetup& s = left ? lane.left : lane.right;
        const QList<QByteArray> file = lines(readAll(pass.prefixPath + engine::SideFileSuffix(left)));
        ASSERT_GE(file.size(), 2);
        EXPECT_EQ(file[0].toStdString() + "\n",
                  engine::SideHeaderLine(left, s.startBeam, s.endBeam, s.offset, s.height, s.rotation));
        const auto& background = model.SideBackgroundOf(left);
        EXPECT_EQ(file[1].toStdString() + "\n",
                  engine::BackgroundLine(background.data(), int(background.size())));

        std::set<std::string> recordedTimes;
        for (qsizetype i = 2; i < file.size(); ++i) {
            const QList<QByteArray> fields = file[i].split('\t');
            // For example, a window of 100 beams gives 104 tab-separated fields.
            ASSERT_EQ(fields.size(), 3 + s.beamCount() + 1) << "line " << i;
            EXPECT_EQ(fields[0], left ? "1" : "0");
            recordedTimes.insert(fields[1].toStdString());
        }
        // Distinct times are counted, so a time recorded twice would leave the set smaller than
        // leftLines.
        EXPECT_EQ(int(recordedTimes.size()), left ? pass.leftLines : pass.rightLines);

        const double phase = left ? model.phases().left : model.phases().right;
        int expected = 0;
        // Walks every scan of this side, from startTime plus the phase, one period apart, until
        // one period past vehicleOutTime.
        for (double t = schedule.startTime + phase; t < pass.vehicleOutTime + period; t += period) {
            const bool seen = DetectSideObject(s, background, model.SideScan(left, t), 5);
            if (seen) {
                lastSeen[left] = t;
                firstSeen = std::min(firstSeen, t);
            }
            // The 1e-9 tolerance absorbs the rounding that builds up from adding the period
            // repeatedly.
            const bool inPassage = t >= pass.vehicleInTime - 1e-9 && t < pass.vehicleOutTime - 1e-9;
            EXPECT_EQ(seen && inPassage, recordedTimes.count(timeText(t)) == 1) << "scan at " << t;
            expected += seen && inPassage;
        }
        EXPECT_EQ(expected, int(recordedTimes.size()));
    }
    EXPECT_NEAR(pass.vehicleInTime, firstSeen, 1e-9);
    // The passage closes 29 periods after the last scan either side saw. For example, a last
    // sighting at 10.0 s with a 0.04 s period closes it at 11.16 s.
    EXPECT_NEAR(pass.vehicleOutTime, std::max(lastSeen[0], lastSeen[1]) + 29 * period, 1e-6);
    EXPECT_GT(pass.frontLines, 0);
}

// One seed, one pass: recording twice gives the same files byte for byte.
TEST(PassRecorderTest, RecordingIsDeterministic)
{
    PassSchedule schedule;
    schedule.startTime = ClockStartForSeed(7);
    const LaneModel model(DefaultLane(), *MakeVehicle("B14"), schedule, 7);
    Recorded a, b;
    record(model, true, a);
    record(model, true, b);
    ASSERT_EQ(a.pass->prefix, b.pass->prefix);
    for (const char* suffix : {"0.rec", "1.rec", "F.rec", "Pin.rec"}) {
        const QByteArray x = readAll(a.pass->prefixPath + suffix);
        EXPECT_FALSE(x.isEmpty()) << suffix;
        EXPECT_EQ(x, readAll(b.pass->prefixPath + suffix)) << suffix;
    }

    // Light-curtain lines: time, distance and 96 beam characters, one per curtain telegram.
    const QList<QByteArray> pin = lines(readAll(a.pass->prefixPath + "Pin.rec"));
    // There is one Pin line per curtain telegram the recorder counted.
    ASSERT_EQ(pin.size(), a.pass->pinLines);
    for (const QByteArray& line : pin) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        ASSERT_EQ(fields.size(), 3);
        EXPECT_EQ(fields[2].size(), 96);
    }
}

// The truth names what the analyses should find, including where the kingpin passes the curtain.
TEST(PassRecorderTest, TruthDescribesTheVehicle)
{
    const LaneModel model(DefaultLane(), *MakeVehicle("B18"), PassSchedule{}, 3);
    RecordedPass pass;
    pass.prefix = "Datas//5//R20240105_174803$";
    // The last argument adds the kingpin fields; with false, kingpinDistance is absent.
    const QJsonObject truth = TruthJson(model, 3, pass, true);
    EXPECT_EQ(truth["typeCode"].toString(), "B18");
    EXPECT_EQ(truth["mode"].toInt(), 5);
    EXPECT_EQ(truth["trailerHeight"].toInt(), 3000);
    // The kingpin distance is measured from the front scanner: Front2Start minus the kingpin's
    // station.
    EXPECT_EQ(truth["kingpinDistance"].toInt(),
              model.lane().front.toSidePlane - truth["kingpinStation"].toInt());
    EXPECT_FALSE(truth.contains("leftBoardHeight"));
    EXPECT_EQ(TruthJson(model, 3, pass, false).contains("kingpinDistance"), false);
}
