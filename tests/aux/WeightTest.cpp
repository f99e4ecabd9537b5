// The weighing device's telegrams framed from reads cut anywhere, the device against its twin, and
// the weight file.
#include "devices/aux/Weight.h"
#include "devices/aux/WeighingDevice.h"
#include "drivers/SerialTestSupport.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "twins/WeightTwin.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using aux::WeightFramer;

// Feeds the reads in order to one framer and keeps the last weight it returned, or nullopt if it
// returned none.
std::optional<int> FrameAll(const std::vector<QByteArray>& reads)
{
    WeightFramer framer;
    std::optional<int> last;
    for (const QByteArray& r : reads)
        if (const auto w = framer.Take(r))
            last = w;
    return last;
}

TEST(WeightFramer, TelegramsFromReadsCutAnywhere)
{
    // A telegram is the start byte, '+', six digits and an end byte; the zero and largest cases
    // show that a weight is returned after the sixth digit without the end byte.
    const QByteArray t = "\x02+012345\x03";
    struct Case
    {
        const char* name;
        std::vector<QByteArray> reads;
        std::optional<int> weight;
    } cases[] = {
        {"whole", {t}, 12345},
        {"split after the start", {t.left(1), t.mid(1)}, 12345},
        {"split inside the digits", {t.left(5), t.mid(5)}, 12345},
        {"one byte per read",
         [&] {
             std::vector<QByteArray> r;
             for (const char c : t)
                 r.push_back(QByteArray(1, c));
             return r;
         }(),
         12345},
        {"noise before", {"\x7f\x55+99" + t}, 12345},
        {"two in one read: the newer", {t + "\x02+000700\x03"}, 700},
        // Not a telegram whose second byte is '+'.
        {"minus sign", {"\x02-012345\x03"}, std::nullopt},
        {"five digits", {"\x02+01234\x03"}, std::nullopt},
        {"five digits, then a good one", {"\x02+01234\x03\x02+000001\x03"}, 1},
        {"letter among the digits", {"\x02+01a345\x03"}, std::nullopt},
        // A start byte inside a broken telegram starts the next one.
        {"start inside a broken one", {"\x02+01\x02+000042"}, 42},
        {"short read only", {t.left(7)}, std::nullopt},
        {"zero", {"\x02+000000"}, 0},
        {"largest", {"\x02+999999"}, 999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameAll(c.reads), c.weight);
    }
}

TEST(WeightFramer, KeepsOnlyAnUnfinishedTelegram)
{
    WeightFramer framer;
    // A read with no start byte is dropped entirely and counted in droppedBytes, so the buffer
    // stays empty.
    EXPECT_FALSE(framer.Take(QByteArray(5000, 'x')));
    EXPECT_EQ(framer.Buffered(), 0);
    // The six bytes of an unfinished telegram are kept; "56" completes it as 123456 and empties
    // the buffer.
    EXPECT_FALSE(framer.Take("\x02+1234"));
    EXPECT_EQ(framer.Buffered(), 6);
    EXPECT_EQ(framer.Take("56"), 123456);
    EXPECT_EQ(framer.Buffered(), 0);
    EXPECT_EQ(framer.telegrams(), 1);
    EXPECT_EQ(framer.droppedBytes(), 5000);
}

// Only the trimmed first line counts, and it must be one to six digits; anything else gives the
// read error, while a missing file or an empty path gives the not-found error.
TEST(WeightFile, FirstLineIsTheKerbMass)
{
    testsupport::WorkingDir dir;
    struct Case
    {
        const char* name;
        QByteArray contents;
        std::optional<QString> weight;
    } cases[] = {
        {"digits", "12345\r\nother lines\n", "12345"},
        {"one digit", "7", "7"},
        {"blanks around", "  1500 \n", "1500"},
        {"six digits", "999999\n", "999999"},
        {"seven digits", "1234567\n", std::nullopt},
        {"decimal", "1500.5\n", std::nullopt},
        {"negative", "-10\n", std::nullopt},
        {"empty first line", "\n1500\n", std::nullopt},
        {"empty file", "", std::nullopt},
        {"text", "重量\n", std::nullopt},
        {"very long line", QByteArray(100000, '1'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is rewritten for each case, so no case sees another's contents.
        testsupport::WriteFile(dir.file("Weight.txt"), c.contents);
        const aux::WeightFileResult r = aux::ReadWeightFile(dir.file("Weight.txt"));
        EXPECT_EQ(r.weight, c.weight);
        EXPECT_EQ(r.error, c.weight ? QString() : QStringLiteral("无法读取整备质量数据！"));
    }
    const aux::WeightFileResult missing = aux::ReadWeightFile(dir.file("none.txt"));
    EXPECT_FALSE(missing.weight);
    EXPECT_EQ(missing.error, QStringLiteral("整备质量数据文件不存在！"));
    EXPECT_EQ(aux::ReadWeightFile(QString()).error, QStringLiteral("整备质量数据文件不存在！"));
    QDir(dir.path()).mkdir("folder");
    // A directory exists but cannot be read as a file, so it gets the read error and not the
    // not-found error.
    EXPECT_EQ(aux::ReadWeightFile(dir.file("folder")).error, QStringLiteral("无法读取整备质量数据！"));
}

class WeighingDeviceTest : public ::testing::Test
{
protected:
    // The per-user store of this test only: its defaults name port 5.
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.file(QStringLiteral("user")));
    }

    // The twin sends a constant mass at 50 Hz; the pty is mapped to port 5 before the twin starts.
    void serve(twins::WeightFaults faults, int mass)
    {
        twins::WeightTwinOptions o;
        o.rateHz = 50;
        o.faults = faults;
        o.mass = [mass](double) { return mass; };
        twin_ = std::make_unique<twins::WeightTwin>(std::move(o));
        std::string error;
        ASSERT_TRUE(twin_->openPty(error)) << error;
        serialtest::MapComPort(5, twin_->ptyPath());
        twin_->start();
    }

    testsupport::WorkingDir dir_;
    std::unique_ptr<twins::WeightTwin> twin_;
};

TEST_F(WeighingDeviceTest, ReadsTheTwinsMassDespiteFaults)
{
    struct Case
    {
        const char* name;
        twins::WeightFaults faults;
    } cases[] = {{"clean", {}},
                 {"split", {.split = true}},
                 {"noise", {.noiseEvery = 1}},
                 {"split and noise", {.split = true, .noiseEvery = 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.faults, 15480);
        aux::WeighingDevice device;
        QSignalSpy read(&device, &aux::WeighingDevice::weightRead);
        // The settings' port 5, opened when both check boxes are on.
        EXPECT_TRUE(device.apply(true, true));
        // Five readings, each equal to the mass, show that split reads and noise do not change the
        // value.
        ASSERT_TRUE(testsupport::WaitForCount(read, 5));
        for (const QList<QVariant>& r : read)
            EXPECT_EQ(r.at(0).toInt(), 15480);
        EXPECT_EQ(device.lastWeight(), 15480);
        // Switching automatic reading off stops reading.
        EXPECT_FALSE(device.apply(true, false));
        EXPECT_FALSE(device.reading());
        // Lets a reading already in flight arrive before counting; the count must then stay flat
        // for 150 more.
        testsupport::Settle(50);
        const int count = int(read.count());
        testsupport::Settle(150);
        EXPECT_EQ(read.count(), count);
        // The twin is destroyed before the next case's serve maps port 5 to a new pty.
        twin_.reset();
    }
}

TEST_F(WeighingDeviceTest, OffUnlessBothBoxesAreOn)
{
    serve({}, 900);
    aux::WeighingDevice device;
    // With either box off, apply returns false and the port stays closed.
    EXPECT_FALSE(device.apply(false, true));
    EXPECT_FALSE(device.apply(true, false));
    EXPECT_FALSE(device.isOpen());
    // With both boxes on but a port that cannot open, apply fails and no reading starts.
    serialtest::MapComPort(5, "/dev/kestran-no-such-port");
    EXPECT_FALSE(device.apply(true, true));
    EXPECT_FALSE(device.reading());
}

} // namespace
