// End-to-end: passes recorded by the simulated lane (scripts/make-sample-passes.sh) replayed through
// the engine, compared with the true dimensions of the simulated vehicles.
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "support/TempDir.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr float kSpeedLimit = 1389;

struct PassCase
{
    const char* name;
    const char* kind;
    bool overSpeed;
};

// One pass per measurement mode and an over-speed pass; the semi-trailers B12 and B14 carry a
// light-curtain recording for the kingpin.
const PassCase kPasses[] = {
    {"Sedan_K33", "K33", false},
    {"SmallCar_K31", "K31", false},
    {"Truck_H11", "H11", false},
    {"BoxSemiTrailer_B12", "B12", false},
    {"FlatbedSemiTrailer_B14", "B14", false},
    {"StakeSemiTrailer_B18", "B18", false},
    {"Bus_K11", "K11", false},
    {"Tractor_Q11", "Q11", false},
    {"DumpTruck_H17", "H17", false},
    {"ContainerSemiTrailer_B15", "B15", false},
    {"SedanOverSpeed_K33", "K33", true},
};

// Where the engine's algorithm cannot reach the new-vehicle tolerance on these vehicles: the error
// (measured - true, mm) it made when the passes were generated. A change of more than the slack
// below means the engine or the passes changed and the entry needs a new look.
struct KnownDeviation
{
    const char* kind;
    const char* quantity;
    int error;
};

const KnownDeviation kKnownDeviations[] = {
    // Length is first minus last profile distance: up to one scan spacing (44 mm at 4 km/h) is lost
    // at each end, more where the car's nose and tail are rounded.
    {"K31", "length", -54},
    // The cargo-box width is taken between the mean edges of the body profiles. Over an open box
    // the thin side boards are seen at grazing angles; their few sparse points fall to the stray-
    // point filter, so the edge is where the scanner's view of the floor begins: 130 mm inside a
    // 30 mm board 600 mm high. Thick dump-body walls keep their top corner and give nearly the
    // outer width instead.
    {"H11", "cargoboxwidth", -260},
    {"H17", "cargoboxwidth", 64},
    // The floor samples never include the last six of the pass, and the first kept sample lies
    // behind the headboard.
    {"H11", "cargoboxlength", -89},
    // The board height is the mean top of the low body profiles: the highest point that survives
    // the filters lies up to one beam spacing (about 40 mm on the far board) below the board's top.
    {"H17", "rightfender", -57},
};
constexpr int kDeviationSlack = 30;

std::optional<QJsonObject> findTruth(const PassCase& c)
{
    QDirIterator it(QStringLiteral(KESTRAN_TEST_DATA "/passes/Datas"), {QStringLiteral("*truth.json")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject truth = QJsonDocument::fromJson(file.readAll()).object();
        if (truth["kind"].toString() == QLatin1String(c.kind) &&
            (truth["speed"].toDouble() > kSpeedLimit) == c.overSpeed)
            return truth;
    }
    return std::nullopt;
}

// The progress texts and results of ProcessPass for a mode, in order.
QStringList expectedEvents(int mode, bool overSpeed)
{
    QStringList e{"VehicleOut"};
    if (overSpeed)
        return e << "Processing:车辆超过限定速度，测量不成功！"
                 << "VehicleSpeedIsOverSpeed";
    e << "Processing:准备预处理数据"
      << "Processing:预处理数据完成"
      << "Processing:处理后视镜数据完成";
    if (mode == 0 || mode == 8)
        e << "Processing:分析挡板数据"
          << "Processing:分析货仓底板数据";
    switch (mode) {
    case 3:
        e << "Processing:计算箱式挂车完成";
        break;
    case 4:
        e << "Processing:计算平板挂车完成";
        break;
    case 15:
        e << "Processing:计算集装箱半挂车完成";
        break;
    case 5:
        e << "Processing:计算仓栅式挂车完成";
        break;
    default:
        break;
    }
    return e << "ScanComplete"
             << "Processing:计算尺寸完成！";
}

// A new vehicle fails a quantity when it is off by more than 1 % and more than 50 mm.
bool withinNewVehicleTolerance(int measured, int truth)
{
    const double d = measured - truth;
    return !(std::fabs(d / truth * 100) > 1 && std::fabs(d) > 50);
}

const KnownDeviation* knownDeviation(const char* kind, const char* quantity)
{
    for (const KnownDeviation& k : kKnownDeviations)
        if (QLatin1String(k.kind) == QLatin1String(kind) &&
            QLatin1String(k.quantity) == QLatin1String(quantity))
            return &k;
    return nullptr;
}

void compare(const PassCase& c, const char* quantity, int measured, int truth)
{
    const int error = measured - truth;
    std::printf("    %-15s measured %6d  true %6d  error %5d\n", quantity, measured, truth, error);
    if (const KnownDeviation* known = knownDeviation(c.kind, quantity)) {
        EXPECT_NEAR(error, known->error, kDeviationSlack)
            << c.kind << " " << quantity << ": known deviation changed (measured " << measured << ", true "
            << truth << ")";
        return;
    }
    EXPECT_TRUE(withinNewVehicleTolerance(measured, truth))
        << c.kind << " " << quantity << ": measured " << measured << ", true " << truth << " (error " << error
        << ")";
}

class PassReplayTest : public ::testing::TestWithParam<PassCase>
{
};

TEST_P(PassReplayTest, EngineMeasuresTheSimulatedVehicle)
{
    const PassCase& c = GetParam();
    const std::optional<QJsonObject> found = findTruth(c);
    ASSERT_TRUE(found) << "no recorded pass of " << c.kind << "; run scripts/make-sample-passes.sh";
    const QJsonObject& truth = *found;
    const int mode = truth["mode"].toInt();
    const QString prefix = QStringLiteral(KESTRAN_TEST_DATA "/passes/") + truth["prefix"].toString();
    const bool kingpin = QFile::exists(prefix + "Pin.rec");

    testsupport::WorkingDir dir; // no station INI: every setting at its default
    engine::Kestran kestran;
    kestran.SetWaits(engine::ProcessWaits::None());
    kestran.SetMeasureStartOverride(0);
    kestran.SetSpeedLimit(kSpeedLimit);
    kestran.SetKingpinEnabled(kingpin);
    kestran.SetImageDirectory(dir.path());
    kestran.SetMeasureMode(mode);
    const engine::PassReport r = engine::EvaluatePass(kestran, prefix);

    EXPECT_EQ(r.events, expectedEvents(mode, c.overSpeed));
    const float speed = std::max(r.leftMaxSpeed, r.rightMaxSpeed);
    if (c.overSpeed) {
        EXPECT_FALSE(r.scanComplete);
        EXPECT_GT(speed, kSpeedLimit);
        return;
    }
    ASSERT_TRUE(r.scanComplete);
    EXPECT_NEAR(speed, truth["speed"].toDouble(), 0.05 * truth["speed"].toDouble());

    std::printf("  %s (mode %d)\n", c.kind, mode);
    const bool trailer = mode == 3 || mode == 4 || mode == 5 || mode == 15;
    if (trailer) {
        compare(c, "length", r.length, truth["trailerLength"].toInt());
        compare(c, "width", r.width, truth["trailerWidth"].toInt());
        compare(c, "height", r.height, truth["trailerHeight"].toInt());
    } else {
        compare(c, "length", r.length, truth["length"].toInt());
        compare(c, "width", r.width, truth["width"].toInt());
        compare(c, "height", r.height, truth["height"].toInt());
    }
    if (mode == 0 || mode == 8) {
        compare(c, "leftfender", r.leftfender, truth["leftBoardHeight"].toInt());
        compare(c, "rightfender", r.rightfender, truth["rightBoardHeight"].toInt());
        compare(c, "cargoboxwidth", r.cargoboxwidth, truth["cargoInnerWidth"].toInt());
        compare(c, "cargoboxlength", r.cargoboxlength, truth["cargoInnerLength"].toInt());
    }
    if (kingpin)
        compare(c, "kingpin", r.kingpinPosition, truth["kingpinDistance"].toInt());
}

INSTANTIATE_TEST_SUITE_P(SimulatedLane, PassReplayTest, ::testing::ValuesIn(kPasses),
                         [](const ::testing::TestParamInfo<PassCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
