// The command file of a control host, GBK INI text, and the vehicle-type matching.
#include "platform/CommandFile.h"
#include "QtPrinting.h"
#include "config/Gbk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using platform::CommandFileVehicle;
using platform::ReadCommandFile;

// Every key the reader maps, under the 检测信息 section with CR LF line ends; the test writes it
// GBK-encoded with config::ToGbk.
const QString kEveryKey = QStringLiteral("[检测信息]\r\n"
                                         "检验流水号=01202405060001\r\n"
                                         "是否新车=否\r\n"
                                         "车牌号码=鄂A12345\r\n"
                                         "号牌种类=02\r\n"
                                         "发动机号=E123\r\n"
                                         "底盘号码=LVSHCAMB1CE012345\r\n"
                                         "车辆类型=重型普通货车\r\n"
                                         "车身颜色=白\r\n"
                                         "车主单位=湖北 XX运输公司\r\n"
                                         "出厂长=9000\r\n"
                                         "出厂宽=2500\r\n"
                                         "出厂高=3500\r\n"
                                         "检测次数=2\r\n"
                                         "出厂重量=8000\r\n"
                                         "一二轴轴距=5000\r\n"
                                         "二三轴轴距=1350\r\n"
                                         "三四轴轴距=1300\r\n"
                                         "四五轴轴距=1250\r\n"
                                         "货箱出厂长=6000\r\n"
                                         "货箱出厂宽=2300\r\n"
                                         "货箱出厂高=600\r\n"
                                         "栏板高度=650\r\n");

TEST(CommandFile, EveryKeyInGbk)
{
    testsupport::WorkingDir dir;
    // The file is named TestCmd.flag, the same name CommandFilePath appends to a folder.
    dir.write(QStringLiteral("TestCmd.flag"), config::ToGbk(kEveryKey));
    const std::optional<CommandFileVehicle> v = ReadCommandFile(platform::CommandFilePath(dir.path()));
    ASSERT_TRUE(v);
    // Pairs each parsed field with the text the file gave it, so one loop checks all twenty-two
    // keys.
    const std::pair<QString, const char*> expected[] = {
        {v->serialNumber, "01202405060001"},
        {v->isNewCar, "否"},
        {v->plateNo, "鄂A12345"},
        {v->plateType, "02"},
        {v->engineNo, "E123"},
        {v->vin, "LVSHCAMB1CE012345"},
        {v->vehicleType, "重型普通货车"},
        {v->bodyColour, "白"},
        {v->owner, "湖北 XX运输公司"},
        {v->length, "9000"},
        {v->width, "2500"},
        {v->height, "3500"},
        {v->checkNo, "2"},
        {v->kerbMass, "8000"},
        {v->axisDis1, "5000"},
        {v->axisDis2, "1350"},
        {v->axisDis3, "1300"},
        {v->axisDis4, "1250"},
        {v->cargoboxLength, "6000"},
        {v->cargoboxWidth, "2300"},
        {v->cargoboxHeight, "600"},
        {v->sideBoardHeight, "650"},
    };
    for (const auto& [value, text] : expected)
        EXPECT_EQ(value, QString::fromUtf8(text));
    // 是否新车=否 gives index 0; the next test shows that 是 gives 1.
    EXPECT_EQ(v->checkTypeIndex(), 0);
}

TEST(CommandFile, AbsentKeysTakeTheirDefaults)
{
    testsupport::WorkingDir dir;
    dir.write(
        QStringLiteral("TestCmd.flag"),
        config::ToGbk(QStringLiteral("[检测信息]\n检验流水号=7\n是否新车=是\n车主单位=\"A, B 公司\"\n")));
    const std::optional<CommandFileVehicle> v = ReadCommandFile(platform::CommandFilePath(dir.path()));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->serialNumber, u"7");
    EXPECT_EQ(v->checkTypeIndex(), 1);
    // A quoted value with a comma is one value.
    EXPECT_EQ(v->owner, u"A, B 公司"_qs);
    EXPECT_EQ(v->plateNo, u"");
    EXPECT_EQ(v->length, u"0");
    EXPECT_EQ(v->sideBoardHeight, u"0");
}

TEST(CommandFile, AnUnquotedCommaDoesNotLoseTheValue)
{
    testsupport::WorkingDir dir;
    dir.write(QStringLiteral("TestCmd.flag"),
              config::ToGbk(QStringLiteral("[检测信息]\n车主单位=A,B 公司\n")));
    EXPECT_EQ(ReadCommandFile(platform::CommandFilePath(dir.path()))->owner, u"A,B 公司"_qs);
}

TEST(CommandFile, ALineWithoutEqualsEndsTheReading)
{
    testsupport::WorkingDir dir;
    dir.write(QStringLiteral("TestCmd.flag"),
              config::ToGbk(QStringLiteral("[检测信息]\n检验流水号=7\n这行没有等号\n出厂长=9000\n")));
    const std::optional<CommandFileVehicle> v = ReadCommandFile(platform::CommandFilePath(dir.path()));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->serialNumber, u"7");
    EXPECT_EQ(v->length, u"0");
}

TEST(CommandFile, MissingFile)
{
    testsupport::WorkingDir dir;
    EXPECT_FALSE(ReadCommandFile(platform::CommandFilePath(dir.path())));
    // The path is the folder joined to TestCmd.flag with a slash, and a relative folder is kept as
    // given.
    EXPECT_EQ(platform::CommandFilePath(QStringLiteral("../command")), u"../command/TestCmd.flag");
}

TEST(CommandFile, VehicleTypeMatching)
{
    // Each item holds a code before the name, and the third item has blanks around it to check
    // trimming.
    const QStringList items = {QStringLiteral("K10 大型客车"), QStringLiteral("H11 重型普通货车"),
                               QStringLiteral(" H12 重型厢式货车 "), QStringLiteral("H21 中型普通货车")};
    struct Case
    {
        const char* name;
        const char* value;
        int index;
    };
    const Case cases[] = {
        {"a type name", "重型普通货车", 1},
        {"surrounding blanks of an item do not count", "重型厢式货车", 2},
        {"the code is not part of the name", "H21 中型普通货车", 0},
        {"unknown name keeps the first item", "飞机", 0},
        {"empty value keeps the first item", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::MatchVehicleType(items, QString::fromUtf8(c.value)), c.index) << c.name;
    // With no items there is no first item to fall back on, so the result is -1.
    EXPECT_EQ(platform::MatchVehicleType({}, QStringLiteral("重型普通货车")), -1);
}

} // namespace
