// Axles from the sensor's samples, the window's axle fields, and the samples' block in "F.rec".
#include "devices/aux/AxleSamples.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace {

using aux::AxleContext;
using aux::AxleFields;
using aux::AxleSample;

// One axle per position: B and C a little before A (larger distances: the vehicle approaches the
// front scanner), the auxiliary C position 100 mm before A.
std::vector<AxleSample> Tyres(std::initializer_list<int> positions)
{
    std::vector<AxleSample> s;
    for (const int a : positions) {
        s.push_back({a + 250, 'B'});
        s.push_back({a + 100, 'C'});
        s.push_back({a, 'A'});
    }
    return s;
}

using Fields = std::array<std::optional<int>, 4>;
constexpr std::nullopt_t _ = std::nullopt;

TEST(AxleSamples, AxlesAreBCATriples)
{
    struct Case
    {
        const char* name;
        std::vector<AxleSample> samples;
        std::vector<aux::Axle> axles;
    } cases[] = {
        // The differences -50 and -70 are not below -99.
        {"small rises", {{5000, 'B'}, {5050, 'C'}, {5120, 'A'}}, {{5120, 5050}}},
        {"rise of exactly 99", {{5000, 'B'}, {5099, 'C'}, {5198, 'A'}}, {{5198, 5099}}},
        // The first difference is -150: no axle; the scan goes on with the C, which starts none.
        {"rise too large", {{5000, 'B'}, {5150, 'C'}, {5200, 'A'}}, {}},
        {"rise too large, then an axle",
         {{5000, 'B'}, {5150, 'C'}, {5200, 'A'}, {4000, 'B'}, {3950, 'C'}, {3900, 'A'}},
         {{3900, 3950}}},
        // A B with fewer than two samples after it ends the scan.
        {"B near the end", {{9000, 'B'}, {8900, 'C'}, {8800, 'A'}, {7000, 'B'}, {6900, 'C'}}, {{8800, 8900}}},
        {"wrong order", {{9000, 'C'}, {8900, 'B'}, {8800, 'A'}}, {}},
        {"stray letters between",
         {{9000, 'A'}, {8950, 'B'}, {8900, 'C'}, {8850, 'A'}, {8800, 'C'}},
         {{8850, 8900}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aux::FindAxles(c.samples), c.axles);
    }
}

TEST(AxleSamples, FieldsByVehicleKindAndStartAxle)
{
    AxleContext trailer;
    trailer.vehicleType = QStringLiteral("B12 重型厢式半挂车");
    AxleContext kingpin = trailer;
    kingpin.kingpinMeasuring = true;
    kingpin.offsetWheelPin = 50;

    auto with = [](AxleContext c, const char* startAxle, int ad = 0, int pin = 0) {
        c.startAxle = QString::fromLatin1(startAxle);
        c.axisDistanceCorrection = ad;
        c.kingpinPosition = pin;
        return c;
    };
    AxleContext truck;
    truck.vehicleType = QStringLiteral("H11 重型普通货车");
    AxleContext tractor;
    tractor.vehicleType = QStringLiteral("Q11 重型半挂牵引车");

    // Positions 9000, 7600, 6300, 5000: d = 1400, 1300, 1300.
    const auto four = Tyres({9000, 7600, 6300, 5000});
    // Positions 19000, 15000, 13600, 8000, 6700, 5400, 4100, 2800: d = 4000, 1400, 5600, 1300 x 4.
    const auto eight = Tyres({19000, 15000, 13600, 8000, 6700, 5400, 4100, 2800});
    const auto five = Tyres({19000, 15000, 13600, 8000, 6700});

    struct Case
    {
        const char* name;
        std::vector<AxleSample> samples;
        AxleContext context;
        Fields values;
        QString status;
    } cases[] = {
        {"truck: the differences", four, truck, {1400, 1300, 1300, _}, {}},
        {"truck: at most four", eight, truck, {4000, 1400, 5600, 1300}, {}},
        {"truck: one axle, nothing", Tyres({9000}), truck, {_, _, _, _}, {}},
        // Start axle "3", four axles 9000, 5400, 4100, 2000: fields below min(3, 4).
        {"tractor start 3", Tyres({9000, 5400, 4100, 2000}), with(tractor, "3"), {3600, 1300, _, _}, {}},
        {"tractor start 2.5, five axles", five, with(tractor, "2.5"), {4000, 1400, _, _}, {}},
        {"tractor: fewer axles than the start", Tyres({9000, 5400}), with(tractor, "5"), {3600, _, _, _}, {}},
        {"tractor start 5, many axles: four fields", eight, with(tractor, "5"), {4000, 1400, 5600, 1300}, {}},
        // Without the kingpin: the table of start axles.
        {"trailer start 2", four, with(trailer, "2"), {1600, 1600, _, _}, {}},
        {"trailer start 2 with AxisDistance", four, with(trailer, "2", 25), {1625, 1600, _, _}, {}},
        {"trailer start 2.5",
         eight,
         with(trailer, "2.5", 10),
         {1400 / 2 + 5600 + 300 + 10, 1600, 1600, 1600},
         {}},
        {"trailer start 3", eight, with(trailer, "3"), {5600 + 1300 + 700, 2000, 2000, 2000}, {}},
        {"trailer start 3.5", eight, with(trailer, "3.5"), {5600 / 2 + 1300 + 1300, 1300, 1300, _}, {}},
        {"trailer start 3 with too few axles", four, with(trailer, "3"), {_, _, _, _}, {}},
        {"trailer start 4", eight, with(trailer, "4"), {_, _, _, _}, {}},
        {"trailer start 5", eight, with(trailer, "5"), {_, _, _, _}, {}},
        {"full trailer G",
         four,
         [&] {
             AxleContext g = with(trailer, "2");
             g.vehicleType = QStringLiteral("G11 重型普通全挂车");
             return g;
         }(),
         {1600, 1600, _, _},
         {}},
        // With the kingpin: the start axle must be beyond the second.
        {"kingpin start 2",
         eight,
         with(kingpin, "2"),
         {_, _, _, _},
         QStringLiteral("车轮定位参数输入错误，必须大于2")},
        {"kingpin start 2.5",
         eight,
         with(kingpin, "2.5"),
         {_, _, _, _},
         QStringLiteral("车轮定位参数输入错误，必须大于2")},
        {"kingpin: fewer axles than the start", four, with(kingpin, "5", 0, 1), {_, _, _, _}, {}},
        // Start axle 3 is at 13600 (C 13700): M = 13650. Kingpin ahead of it: |P - M + 50|.
        {"kingpin ahead, start 3", eight, with(kingpin, "3", 0, 17000), {3400, 5600, 1300, 1300}, {}},
        {"kingpin ahead, start 3.5 counts as 3",
         eight,
         with(kingpin, "3.5", 0, 13650),
         {50, 5600, 1300, 1300},
         {}},
        // Kingpin behind the start axle's midpoint: the start axle's formula.
        {"kingpin behind, start 3",
         eight,
         with(kingpin, "3", 20, 0),
         {1400 + 300 + 20, 5600, 1300, 1300},
         {}},
        {"kingpin behind, start 4",
         eight,
         with(kingpin, "4", 0, 100),
         {1400 / 2 + 5600 + 300, 1300, 1300, 1300},
         {}},
        {"kingpin behind, start 5",
         eight,
         with(kingpin, "5", 0, 100),
         {5600 + 1300 + 700, 1300, 1300, 1300},
         {}},
        {"kingpin, start axle the last", five, with(kingpin, "5", 0, 100), {5600 + 1300 + 700, _, _, _}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxleFields f = aux::EvaluateAxles(c.samples, c.context);
        EXPECT_EQ(f.values, c.values);
        EXPECT_EQ(f.status.value_or(QString()), c.status);
    }
}

TEST(AxleSamples, HalvingTruncatesTowardZero)
{
    AxleContext c;
    c.vehicleType = QStringLiteral("B12");
    c.startAxle = QStringLiteral("2.5");
    // d = 1301, -801, 1500: the third axle read further away than the second (a bad reading, but a
    // number); -801 / 2 is -400, not -401.
    const auto s = Tyres({9000, 7699, 8500, 7000});
    EXPECT_EQ(aux::EvaluateAxles(s, c).values[0], -400 + 1500 + 300);

    // The kingpin case's midpoint (A + C) / 2 of a negative odd sum: (-301 + -200) / 2 = -250.
    AxleContext k = c;
    k.kingpinMeasuring = true;
    k.startAxle = QStringLiteral("3");
    k.kingpinPosition = -1;
    std::vector<AxleSample> negative = Tyres({-100, -200});
    negative.insert(negative.end(), {{-100, 'B'}, {-200, 'C'}, {-301, 'A'}});
    EXPECT_EQ(aux::EvaluateAxles(negative, k).values[0], -1 + 250 + 50);
}

TEST(AxleSamples, BlockInTheFrontFile)
{
    testsupport::WorkingDir dir;
    const QString path = dir.file(QStringLiteral("R20240105_174803$F.rec"));
    // A front recording, then the block, then a saved result line that also starts with "%".
    testsupport::WriteFile(path, "F\t280\t500\t500\r\n123.456\t21000\t10\t20\t\r\n");
    const std::vector<AxleSample> samples = {{21000, 'B'}, {20890, 'C'}, {-5, 'A'}};
    ASSERT_TRUE(aux::AppendAxleBlock(path, samples));
    QFile result(path);
    ASSERT_TRUE(result.open(QIODevice::Append));
    result.write("%AB2024010500001\t9600\t2500\t3200\n");
    result.close();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith(
        "%\r\n21000\tB\r\n20890\tC\r\n-5\tA\r\n%\r\n%AB2024010500001\t9600\t2500\t3200\n"));
    EXPECT_EQ(aux::ReadAxleBlock(path), samples);
    // An empty pass still has its block: an offline pass then reads none rather than an older one.
    ASSERT_TRUE(aux::AppendAxleBlock(path, {}));
    EXPECT_EQ(aux::ReadAxleBlock(path), samples);
    EXPECT_TRUE(aux::ReadAxleBlock(dir.file(QStringLiteral("missing$F.rec"))).empty());
}

TEST(AxleSamples, ReadingBlocksBack)
{
    struct Case
    {
        const char* name;
        QByteArray contents;
        std::vector<AxleSample> samples;
    } cases[] = {
        {"LF line ends", "%\n100\tB\n90\tC\n%\n", {{100, 'B'}, {90, 'C'}}},
        {"no % line", "100\tB\n90\tC\n", {}},
        // The file ends inside the block: what it holds.
        {"block cut short", "x\r\n%\r\n100\tB\r\n90\tC\r\n8", {{100, 'B'}, {90, 'C'}}},
        {"only the first block", "%\n1\tA\n%\n%\n2\tB\n%\n", {{1, 'A'}}},
        {"junk lines skipped", "%\n1\tD\n\t\nx\tA\n12 \tA\n+3\tA\n4\tAA\n5\tC\n%\n", {{5, 'C'}}},
        {"result line is no block start", "%AB1\t2\t3\n%\n7\tA\n%\n", {{7, 'A'}}},
        {"number too large", "%\n99999999999\tA\n3\tB\n%\n", {{3, 'B'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aux::ParseAxleBlock(c.contents), c.samples);
    }
}

} // namespace
