/*
 * Replays small synthetic recordings through the engine and checks what comes out. Helpers build a
 * left and a right side file for each pass and write them under one record prefix in a fresh
 * working directory. EvaluatePass then runs the pass, and the tests compare the emitted event
 * texts or the ScanComplete arguments. SetUp discards console output and removes the processing
 * waits, so each replay runs at once. Parametrised cases check the progress texts of each measure
 * mode, and single tests cover the trigger edge, missing files, the speed limit, the kingpin
 * warning and result contents.
 */
#include "PassFiles.h"
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "pass/ConsoleOut.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace engine;
using testpass::Ranges;
using testpass::SideFile;

namespace {

// Record prefix relative to the working directory; Write appends "0.rec" for the right side and
// "1.rec" for the left.
const QString kPrefix = "Datas//0//R20161105_140709$";

// Ten beams that all see something 3 m away: low points, so the mirror trimming keeps the profile.
std::pair<SideFile, SideFile> Sides(int leftHeight = 3200, int rightHeight = 3200)
{
    // Beams 265 to 275 give ten beams, so the default background line has ten entries and matches
    // the ten ranges of each scan.
    SideFile left, right;
    left.end = right.end = 275;
    left.height = leftHeight;
    // The right side mirrors the left offset, and isLeft false makes its scans default to the
    // right side.
    right.isLeft = false;
    right.offset = 1708;
    right.height = rightHeight;
    return {left, right};
}

void Write(const testsupport::WorkingDir& dir, const SideFile& left, const SideFile& right)
{
    // The right side file must use suffix 0 and the left file suffix 1, because the missing-file
    // test deletes them by these names.
    dir.write(kPrefix + "0.rec", right.bytes());
    dir.write(kPrefix + "1.rec", left.bytes());
}

// A pass of `scans` scans per side at `speed` mm/s, distances falling.
void WritePass(const testsupport::WorkingDir& dir, int scans, double speed, int leftHeight = 3200,
               int rightHeight = 3200)
{
    auto [left, right] = Sides(leftHeight, rightHeight);
    for (int i = 0; i < scans; ++i) {
        // Scans are 40 ms apart and the distance drops by speed times 0.04 per scan: at 1000 mm/s
        // this is 20000, 19960, and so on, down to 18440 for the 40th scan.
        const double t = 100.0 + i * 0.04;
        const int distance = 20000 - int(speed * i * 0.04);
        left.scan(t, distance, Ranges(10, 3000));
        right.scan(t, distance, Ranges(10, 3000));
    }
    Write(dir, left, right);
}

QStringList Events(Kestran& kestran)
{
    return EvaluatePass(kestran, kPrefix).events;
}

QStringList Texts(std::initializer_list<const char*> texts)
{
    // A leading '@' marks a raw event name and is stripped; every other entry is a progress text
    // and gets "Processing:" in front.
    QStringList list;
    for (const char* t : texts)
        list << (t[0] == '@' ? QString::fromUtf8(t + 1) : "Processing:" + QString::fromUtf8(t));
    return list;
}

class ProcessPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink drops every line, so replays print nothing.
        SetConsoleSink([](std::string_view) {});
        kestran.SetWaits(ProcessWaits::None());
    }
    void TearDown() override { SetConsoleSink(nullptr); }

    testsupport::WorkingDir dir;
    Kestran kestran;
};

} // namespace

struct ModeCase
{
    int mode;
    QStringList events;
};

class ProcessPassModes : public ProcessPassTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ProcessPassModes, EmitsTheProgressTextsOfItsMode)
{
    WritePass(dir, 40, 1000);
    kestran.SetMeasureMode(GetParam().mode);
    EXPECT_EQ(Events(kestran), GetParam().events);
}

const QStringList kTruckEvents =
    Texts({"@VehicleOut", "准备预处理数据", "预处理数据完成", "处理后视镜数据完成", "分析挡板数据",
           "分析货仓底板数据", "@ScanComplete", "计算尺寸完成！"});
const QStringList kPlainEvents = Texts({"@VehicleOut", "准备预处理数据", "预处理数据完成",
                                        "处理后视镜数据完成", "@ScanComplete", "计算尺寸完成！"});
QStringList TrailerEvents(const char* text)
{
    return Texts({"@VehicleOut", "准备预处理数据", "预处理数据完成", "处理后视镜数据完成", text,
                  "@ScanComplete", "计算尺寸完成！"});
}

// Mode 42 is not a known mode and must give the same plain sequence as modes 1, 2, 6 and 7.
INSTANTIATE_TEST_SUITE_P(Modes, ProcessPassModes,
                         ::testing::Values(ModeCase{0, kTruckEvents}, ModeCase{8, kTruckEvents},
                                           ModeCase{1, kPlainEvents}, ModeCase{2, kPlainEvents},
                                           ModeCase{6, kPlainEvents}, ModeCase{7, kPlainEvents},
                                           ModeCase{42, kPlainEvents},
                                           ModeCase{3, TrailerEvents("计算箱式挂车完成")},
                                           ModeCase{4, TrailerEvents("计算平板挂车完成")},
                                           ModeCase{15, TrailerEvents("计算集装箱半挂车完成")},
                                           ModeCase{5, TrailerEvents("计算仓栅式挂车完成")}),
                         [](const auto& info) { return "mode_" + std::to_string(info.param.mode); });

TEST_F(ProcessPassTest, ActsOnlyOnTheFallingEdge)
{
    WritePass(dir, 40, 1000);
    QSignalSpy out(&kestran, &Kestran::VehicleOut);
    kestran.SetRecordPrefix(kPrefix);
    // Only a vehicle that was in and is now out counts as leaving. None of these three
    // combinations may emit VehicleOut, yet ProcessPass must still return true for each.
    for (const auto& [in, wasIn] : {std::pair{true, true}, {true, false}, {false, false}}) {
        kestran.SetVehicleIn(in);
        kestran.SetVehicleWasIn(wasIn);
        EXPECT_TRUE(kestran.ProcessPass());
    }
    EXPECT_EQ(out.count(), 0);
}

TEST_F(ProcessPassTest, MissingRightFileFailsAfterVehicleOut)
{
    WritePass(dir, 40, 1000);
    QFile::remove(dir.file(kPrefix + "0.rec"));
    EXPECT_EQ(Events(kestran), Texts({"@VehicleOut", "@FileReadFailed"}));
    // The pass is written again because the previous step removed its right file; this time only
    // the left file goes missing.
    WritePass(dir, 40, 1000);
    QFile::remove(dir.file(kPrefix + "1.rec"));
    EXPECT_EQ(Events(kestran), Texts({"@VehicleOut", "@FileReadFailed"}));
}

TEST_F(ProcessPassTest, SpeedLimitIsExclusive)
{
    // Two left scans one second apart: the speed sample is their distance difference.
    for (const auto& [speed, over] : {std::pair{1389, false}, {1390, true}}) {
        auto [left, right] = Sides();
        // Only the left side moves, so the single speed sample is 1389 or 1390 mm/s. With the
        // engine's default limit, 1389 must pass and 1390 must count as over-speed.
        left.scan(100.0, 20000, Ranges(10, 3000)).scan(101.0, 20000 - speed, Ranges(10, 3000));
        right.scan(100.0, 20000, Ranges(10, 3000)).scan(101.0, 20000, Ranges(10, 3000));
        Write(dir, left, right);
        const QStringList events = Events(kestran);
        if (over)
            EXPECT_EQ(events,
                      Texts({"@VehicleOut", "车辆超过限定速度，测量不成功！", "@VehicleSpeedIsOverSpeed"}));
        else
            EXPECT_TRUE(events.contains("ScanComplete")) << speed;
    }
}

TEST_F(ProcessPassTest, MissingKingpinFileOnlyWarns)
{
    WritePass(dir, 40, 1000);
    kestran.SetKingpinEnabled(true);
    const QStringList events = Events(kestran);
    ASSERT_GE(events.size(), 2);
    // The kingpin warning comes right after VehicleOut, ahead of the preprocessing texts, and the
    // pass still completes.
    EXPECT_EQ(events[1], "Processing:无法计算销轴位置！");
    EXPECT_TRUE(events.contains("ScanComplete"));
}

TEST_F(ProcessPassTest, StandardResultReportsTheOutline)
{
    // Distances rise: the outline length is negative and reported by its magnitude.
    auto [left, right] = Sides();
    for (int i = 0; i < 20; ++i) {
        // Distances run from 9000 to 9760, so first minus last is -760. The stored length keeps
        // that sign, while ScanComplete reports 760.
        left.scan(100.0 + i * 0.04, 9000 + i * 40, Ranges(10, 3000));
        right.scan(100.0 + i * 0.04, 9000 + i * 40, Ranges(10, 3000));
    }
    Write(dir, left, right);
    kestran.SetMeasureMode(6);
    QSignalSpy done(&kestran, &Kestran::ScanComplete);
    EvaluatePass(kestran, kPrefix);
    ASSERT_EQ(done.count(), 1);
    const auto [width, height, length] = kestran.Dimensions();
    EXPECT_FLOAT_EQ(length, -760.0f);
    EXPECT_EQ(done[0][0].toInt(), 760);
    EXPECT_EQ(done[0][1].toInt(), int(width));
    EXPECT_EQ(done[0][2].toInt(), int(height));
    // The eighth ScanComplete argument is the image name: 38 characters beginning with '{'.
    EXPECT_EQ(done[0][7].value<std::string>(), kestran.ImageName());
    EXPECT_EQ(kestran.ImageName().front(), '{');
    EXPECT_EQ(kestran.ImageName().size(), 38u);
}

TEST_F(ProcessPassTest, TrailerResultCarriesTheTrailerValues)
{
    // A flat deck on both sides with different heights: 250 profiles per side pass the size check.
    WritePass(dir, 250, 1000, 3200, 3400);
    kestran.SetMeasureMode(4);
    QSignalSpy done(&kestran, &Kestran::ScanComplete);
    EvaluatePass(kestran, kPrefix);
    ASSERT_EQ(done.count(), 1);
    const QList<QVariant>& args = done[0];
    EXPECT_GT(kestran.RightResult(), kestran.LeftResult());
    // Trailer arguments in order: cargo length, cargo width, right result, left result, then the
    // right result again.
    EXPECT_EQ(args[0].toInt(), kestran.CargoBoxLength());
    EXPECT_EQ(args[1].toInt(), kestran.CargoBoxWidth());
    EXPECT_EQ(args[2].toInt(), kestran.RightResult());
    EXPECT_EQ(args[3].toInt(), kestran.LeftResult());
    EXPECT_EQ(args[4].toInt(), kestran.RightResult());
    EXPECT_GT(kestran.CargoBoxLength(), 0);
}
