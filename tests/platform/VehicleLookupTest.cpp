// QueryVehicleInfo's command-file and platform branches, against a command file in GBK and the
// platform twin. (The result-database branch and the order of all three: ResultDatabaseTest.)
#include "platform/VehicleLookup.h"
#include "QtPrinting.h"
#include "TwinThread.h"
#include "config/Gbk.h"
#include "platform/PlatformClient.h"
#include "platform/ResultDatabase.h"
#include "support/TempDir.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using platform::LookupForm;
using platform::LookupModes;
using platform::LookupOutcome;
using platform::LookupSource;

// The form's vehicle-type list. The command file's 重型普通货车 selects index 1 from it.
const QStringList kTypes = {QStringLiteral("K10 大型客车"), QStringLiteral("H11 重型普通货车")};

class VehicleLookupTest : public ::testing::Test
{
protected:
    // The first vehicle's jyxm includes the outline item and carries full dimensions. The second
    // lacks the item, clsbdh and most dimensions.
    VehicleLookupTest()
    {
        const QString url = twin_.endpoint();
        twin_.twin().setVehicles({{{"jylsh", "44000000012014051"},
                                   {"hphm", QStringLiteral("鄂A12345")},
                                   {"hpzl", "02"},
                                   {"clsbdh", "LVIN1"},
                                   {"cllx", "H11"},
                                   {"syr", QStringLiteral("湖北运输公司")},
                                   {"cwkc", "9000"},
                                   {"cwkk", "2500"},
                                   {"cwkg", "3500"},
                                   {"jycs", "1"},
                                   {"zbzl", "8000"},
                                   {"zj", "5000"},
                                   {"hxnbcd", "6000"},
                                   {"hxnbkd", "2300"},
                                   {"hxnbgd", "600"},
                                   {"jyxm", "M1,M2"}},
                                  {{"jylsh", "44000000012014052"},
                                   {"hphm", QStringLiteral("鄂B22222")},
                                   {"hpzl", "01"},
                                   {"syr", QStringLiteral("张三")},
                                   {"cwkc", "4500"},
                                   {"jyxm", "F1"}}});
        platform_ = std::make_unique<platform::PlatformClient>([url] {
            return platform::PlatformEndpoint{url, QStringLiteral("KS01")};
        });
    }

    // A fresh VehicleLookup is built for each call. Its database has empty settings and is
    // therefore disabled, so only the command-file and platform branches can answer.
    LookupOutcome lookup(const LookupForm& form, const LookupModes& modes)
    {
        const QString folder = dir_.path();
        platform::VehicleLookup lookup(*platform_, noResultDb_, [folder] { return folder; });
        return lookup.QueryVehicleInfo(form, modes);
    }
    // Every form carries the institution code, the station address and the type list; only the
    // three key fields vary.
    static LookupForm Form(const char* serial, const char* plate = "", const char* plateType = "")
    {
        LookupForm form;
        form.serialNumber = QString::fromUtf8(serial);
        form.plateNo = QString::fromUtf8(plate);
        form.plateType = QString::fromUtf8(plateType);
        form.institutionCode = QStringLiteral("4400000001");
        form.stationAddress = QStringLiteral("127.0.0.1");
        form.vehicleTypes = kTypes;
        return form;
    }
    // Counts the requests the twin has recorded, to show whether a branch reached the platform.
    int platformRequests() { return int(twin_.twin().requests().size()); }

    testsupport::WorkingDir dir_;
    platformtest::TwinThread twin_;
    std::unique_ptr<platform::PlatformClient> platform_;
    // Default settings have an empty address and name, so enabled() is false and the database is
    // never asked.
    const platform::ResultDatabase noResultDb_{[] { return platform::ResultDbSettings{}; }};
};

TEST_F(VehicleLookupTest, CommandFileFillsTheFormInCommandFileMode)
{
    // The file is written in GBK with CRLF line ends. 是否新车=否 gives checkTypeIndex 0, 出厂长 fills
    // length, and 栏板高度 fills both fenders.
    dir_.write(QStringLiteral("TestCmd.flag"),
               config::ToGbk(QStringLiteral("[检测信息]\r\n检验流水号=01202405060001\r\n是否新车=否\r\n"
                                            "车牌号码=鄂A12345\r\n底盘号码=LVIN1\r\n车辆类型=重型普通货车\r\n"
                                            "车主单位=湖北运输公司\r\n出厂长=9000\r\n栏板高度=650\r\n")));
    // The form's empty serial number is replaced by the file's.
    const LookupOutcome o = lookup(Form(""), {true, false, false});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.source, LookupSource::CommandFile);
    EXPECT_FALSE(o.box);
    EXPECT_EQ(o.fields.serialNumber, u"01202405060001");
    EXPECT_EQ(o.fields.checkTypeIndex, 0);
    EXPECT_EQ(o.fields.plateNo, u"鄂A12345"_qs);
    EXPECT_EQ(o.fields.vin, u"LVIN1");
    EXPECT_EQ(o.fields.vehicleTypeIndex, 1);
    EXPECT_EQ(o.fields.owner, u"湖北运输公司"_qs);
    EXPECT_EQ(o.fields.length, u"9000");
    EXPECT_EQ(o.fields.width, u"0"); // absent: "0"
    EXPECT_EQ(o.fields.leftFender, u"650");
    EXPECT_EQ(o.fields.rightFender, u"650");
    EXPECT_FALSE(o.vehicleQueryOk);
    // The file stays: the workflow deletes it when the measurement starts.
    EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("TestCmd.flag"))));
    EXPECT_EQ(platformRequests(), 0);
}

TEST_F(VehicleLookupTest, MissingCommandFile)
{
    struct Case
    {
        const char* name;
        LookupModes modes;
        bool box;
        bool status;
    };
    // With no file, only the operator's own request gets a box; remote control gets status text,
    // and the automatic cycle gets neither.
    const Case cases[] = {
        {"operator asked", {true, false, false}, true, false},
        // The automatic cycle tries again on its next tick, without a word.
        {"automatic cycle", {true, false, true}, false, false},
        {"remote control", {true, true, false}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LookupOutcome o = lookup(Form(""), c.modes);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.box.has_value(), c.box);
        if (o.box) {
            EXPECT_EQ(o.box->title, u"提示"_qs);
            EXPECT_EQ(o.box->text, u"无法正常获取检查指令，请确定检查指令已发出！"_qs);
        }
        EXPECT_EQ(!o.statusText.isEmpty(), c.status);
    }
    // None of the three cases asked the platform.
    EXPECT_EQ(platformRequests(), 0);
}

TEST_F(VehicleLookupTest, PlatformQueryConditions)
{
    struct Case
    {
        const char* name;
        const char* serial;
        const char* plate;
        const char* plateType;
        bool asked;
    };
    // The platform is asked only for a 17-character serial number, or for a plate of at least five
    // characters with a two-character type. Anything else gets the box asking for a condition, and
    // nothing is sent.
    const Case cases[] = {
        {"17-character serial number alone", "44000000012014051", "", "", true},
        {"16-character serial number", "4400000001201405", "", "", false},
        {"plate of five characters and its type", "", "鄂A123", "02", true},
        {"plate of four characters", "", "鄂A12", "02", false},
        {"plate type of one character", "", "鄂A12345", "2", false},
        {"plate type of three characters", "", "鄂A12345", "002", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = platformRequests();
        // Empty modes leave command file, remote control and automatic all off, so the platform
        // branch runs.
        const LookupOutcome o = lookup(Form(c.serial, c.plate, c.plateType), {});
        EXPECT_EQ(platformRequests() - before, c.asked ? 1 : 0);
        EXPECT_EQ(o.ok, c.asked);
        EXPECT_EQ(o.vehicleQueryOk.has_value(), c.asked);
        if (!c.asked) {
            ASSERT_TRUE(o.box);
            EXPECT_EQ(o.box->text, u"号牌号码和号牌类型或检测流水号，必须输入其中一种查询条件！"_qs);
        }
    }
}

TEST_F(VehicleLookupTest, PlatformAnswerWithTheOutlineItem)
{
    const LookupOutcome o = lookup(Form("44000000012014051"), {});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.source, LookupSource::Platform);
    EXPECT_EQ(o.vehicleQueryOk, true);
    EXPECT_FALSE(o.box);
    EXPECT_EQ(o.fields.plateNo, u"鄂A12345"_qs); // the form's plate was empty
    EXPECT_EQ(o.fields.vehicleType, u"H11");
    EXPECT_EQ(o.fields.owner, u"湖北运输公司"_qs);
    EXPECT_EQ(o.fields.serialNumber, u"44000000012014051");
    EXPECT_EQ(o.fields.totalWeight, u"8000");
    EXPECT_EQ(o.fields.axisDis1, u"5000");
    // zj fills only the first axis distance.
    EXPECT_FALSE(o.fields.axisDis2);
    EXPECT_EQ(o.fields.cargoboxHeight, u"600");
    // hxnbgd fills both fenders as well as the cargo-box height.
    EXPECT_EQ(o.fields.leftFender, u"600");
    EXPECT_EQ(o.fields.rightFender, u"600");
}

TEST_F(VehicleLookupTest, PlatformAnswerWithoutTheOutlineItemFillsTheFormButRefusesTheStart)
{
    // The second vehicle lacks the outline item: ok is true and the fields are filled, but
    // vehicleQueryOk is false and the box warns.
    const LookupOutcome o = lookup(Form("44000000012014052", "鄂B22222", "01"), {});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.vehicleQueryOk, false);
    ASSERT_TRUE(o.box);
    EXPECT_EQ(o.box->text, u"无法正常查询车辆登录信息，或不存在外廓尺寸检测项目！"_qs);
    EXPECT_EQ(o.fields.owner, u"张三"_qs);
    EXPECT_EQ(o.fields.length, u"4500");
    EXPECT_EQ(o.fields.vin, u""); // missing element: empty text, written
    // A full plate in the form stays as typed.
    EXPECT_FALSE(o.fields.plateNo);
}

TEST_F(VehicleLookupTest, PlatformFailureChangesNoField)
{
    // The fault makes the twin fail the query. ok stays true with vehicleQueryOk false, and no
    // field is set.
    const auto fault = twins::PlatformFault::Parse(QStringLiteral("code:-1"));
    twin_.twin().setFaults({*fault});
    const LookupOutcome o = lookup(Form("44000000012014051"), {});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.vehicleQueryOk, false);
    EXPECT_TRUE(o.box);
    EXPECT_FALSE(o.fields.owner);
    EXPECT_FALSE(o.fields.serialNumber);
    // Under automatic checking the same words go to the status line.
    const LookupOutcome quiet = lookup(Form("44000000012014051"), {false, false, true});
    EXPECT_FALSE(quiet.box);
    EXPECT_EQ(quiet.statusText, u"无法正常查询车辆登录信息，或不存在外廓尺寸检测项目！"_qs);
}

TEST_F(VehicleLookupTest, RemoteControlNeverAsksThePlatform)
{
    // With remote control alone: no request, no box, no status text, and not ok.
    const LookupOutcome o = lookup(Form("44000000012014051"), {false, true, false});
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.box);
    EXPECT_TRUE(o.statusText.isEmpty());
    EXPECT_FALSE(o.vehicleQueryOk);
    EXPECT_EQ(platformRequests(), 0);
}

} // namespace
