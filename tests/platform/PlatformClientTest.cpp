// The station's SOAP client against the platform twin, a SOAP peer written without the station's SOAP
// library, over HTTP on loopback.
#include "platform/PlatformClient.h"
#include "QtPrinting.h"
#include "TwinThread.h"
#include "sys/Clock.h"

#include <QJsonArray>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

using platform::PlatformClient;
using twins::PlatformFault;

// The time the twin answers getSerTime with; start and end documents must carry it unchanged.
constexpr char kServerTime[] = "2024-05-06 07:08:09";
// The jkxlh handed out by the endpoint callback, which every object call must carry in its parts.
const QString kJkxlh = QStringLiteral("KS0123456789ABCDEF0123456789ABCDEF");

platform::StationIdentity Station()
{
    return {QStringLiteral("4400000001"), QStringLiteral("44000000010001"), QStringLiteral("01"),
            QStringLiteral("127.0.0.1")};
}

platform::InspectionNotice Notice()
{
    return {Station(),
            {QStringLiteral("4400000001201405"), QStringLiteral("1"), QStringLiteral("02"),
             QStringLiteral("鄂A12345"), QStringLiteral("LVSHCAMB1CE012345")}};
}

// A vehicle record as the twin serves it. items becomes jyxm, and a list holding M1 makes
// hasOutlineItem true in VehicleQueryAnswers.
QJsonObject Vehicle(const QString& serial, const QString& items)
{
    return {{"jylsh", serial},  {"hphm", QStringLiteral("鄂A12345")},
            {"hpzl", "02"},     {"clsbdh", "LVSHCAMB1CE012345"},
            {"cllx", "H11"},    {"syr", QStringLiteral("湖北运输公司")},
            {"cwkc", "9000"},   {"cwkk", "2500"},
            {"cwkg", "3500"},   {"jycs", "1"},
            {"zbzl", "8000"},   {"zj", "5000"},
            {"hxnbcd", "6000"}, {"hxnbkd", "2300"},
            {"hxnbgd", "600"},  {"jyxm", items}};
}

class PlatformClientTest : public ::testing::Test
{
protected:
    // Two vehicles: serial …051 lists M1 and …052 does not, and the vehicle query cases rely on
    // this difference.
    PlatformClientTest()
    {
        twin_.twin().setServerTime(QString::fromLatin1(kServerTime));
        twin_.twin().setVehicles({Vehicle(QStringLiteral("44000000012014051"), QStringLiteral("M1,M2")),
                                  Vehicle(QStringLiteral("44000000012014052"), QStringLiteral("F1"))});
    }

    // Builds a client whose endpoint callback returns the twin's address. The first timeout is
    // fixed at 10 s; io is the second, 30 s by default and cut to 300 ms for the hang test.
    PlatformClient client(std::chrono::milliseconds io = std::chrono::milliseconds(30000))
    {
        const QString url = twin_.endpoint();
        return PlatformClient(
            [url] {
                return platform::PlatformEndpoint{url, kJkxlh};
            },
            {std::chrono::milliseconds(10000), io});
    }
    // Replaces the twin's fault list with this one fault. A text the parser rejects marks the test
    // failed, and no fault is set.
    void fault(const char* text)
    {
        const auto f = PlatformFault::Parse(QString::fromLatin1(text));
        ASSERT_TRUE(f) << text;
        twin_.twin().setFaults({*f});
    }
    QList<QJsonObject> requests() { return twin_.twin().requests(); }

    platformtest::TwinThread twin_;
};

platform::VehicleQuery QueryFor(const char* serial)
{
    return {QStringLiteral("4400000001"), QString::fromLatin1(serial), QString(), QString(), QString(),
            QStringLiteral("127.0.0.1")};
}

TEST_F(PlatformClientTest, EveryCallPostsToTheStoredUrlWithAnEmptyActionAndItsStyle)
{
    PlatformClient c = client();
    EXPECT_EQ(c.queryServerTime(QStringLiteral("127.0.0.1")).time, QString::fromLatin1(kServerTime));
    EXPECT_EQ(c.uploadResults({}), u"1");
    EXPECT_EQ(c.notifyInspectionEnd(Notice()), u"1");

    const QList<QJsonObject> seen = requests();
    ASSERT_EQ(seen.size(), 4);
    struct Expected
    {
        const char* operation;
        const char* jkid;
        bool encoded;
    };
    // queryServerTime goes out as queryObjectOut 18C50. The end notice first fetches its time with
    // getSerTime, the only SOAP-encoded call, so three calls make four requests.
    const Expected expected[] = {{"queryObjectOut", "18C50", false},
                                 {"writeObjectOut", "18C81", false},
                                 {"getSerTime", nullptr, true},
                                 {"writeObjectOut", "18C58", false}};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject& r = seen[i];
        SCOPED_TRACE(expected[i].operation);
        EXPECT_EQ(r["method"].toString(), u"POST");
        EXPECT_EQ(r["path"].toString(), u"/jcjklw/services/jcjkService?wsdl");
        // SOAPAction is sent as a quoted empty string, not left out.
        EXPECT_EQ(r["soapAction"].toString(), u"\"\"");
        EXPECT_EQ(r["operation"].toString(), QLatin1String(expected[i].operation));
        EXPECT_EQ(r["namespace"].toString(), QLatin1String(twins::kPlatformNamespace));
        if (expected[i].encoded)
            EXPECT_EQ(r["encodingStyle"].toString(), u"http://schemas.xmlsoap.org/soap/encoding/");
        else
            EXPECT_TRUE(r["encodingStyle"].isNull());
        // getSerTime carries no parts, so xtlb, jkxlh and jkid are checked only for the object
        // calls.
        if (expected[i].jkid) {
            const QJsonObject parts = r["parts"].toObject();
            EXPECT_EQ(parts["xtlb"].toString(), u"18");
            EXPECT_EQ(parts["jkxlh"].toString(), kJkxlh);
            EXPECT_EQ(parts["jkid"].toString(), QLatin1String(expected[i].jkid));
        }
        EXPECT_EQ(r["answer"].toObject()["status"].toInt(), 200);
    }
}

TEST_F(PlatformClientTest, StartAndEndCarryTheServerTimeAskedForJustBefore)
{
    PlatformClient c = client();
    EXPECT_EQ(c.notifyInspectionStart(Notice()), u"1");
    EXPECT_EQ(c.notifyInspectionEnd(Notice()), u"1");
    const QList<QJsonObject> seen = requests();
    ASSERT_EQ(seen.size(), 4);
    // Requests alternate time query and document: the start uses 0 and 1, the end uses 2 and 3.
    const char* timeField[] = {"kssj", "jssj"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[2 * i]["operation"].toString(), u"getSerTime");
        const QJsonObject document = seen[2 * i + 1]["document"].toObject();
        EXPECT_EQ(document["decoded"].toObject()[QLatin1String(timeField[i])].toString(),
                  QString::fromLatin1(kServerTime));
        // Chinese text arrives percent-encoded and decodes to what was sent.
        EXPECT_EQ(document["decoded"].toObject()["hphm"].toString(), u"鄂A12345"_qs);
        // On the wire the plate is UTF-8 percent-encoded, so 鄂 travels as %E9%84%82.
        for (const QJsonValue& field : document["fields"].toArray()) {
            if (field.toArray()[0].toString() == u"hphm") {
                EXPECT_EQ(field.toArray()[1].toString(), u"%E9%84%82A12345"_qs);
            }
        }
    }
}

TEST_F(PlatformClientTest, WithoutServerTimeNothingIsSent)
{
    // With getSerTime failing, each notice stops after its time request, so no writeObjectOut ever
    // reaches the twin.
    fault("servertime");
    PlatformClient c = client();
    EXPECT_EQ(c.notifyInspectionStart(Notice()), u"无法获取服务器时间");
    EXPECT_EQ(c.notifyInspectionEnd(Notice()), u"无法获取服务器时间");
    for (const QJsonObject& r : requests())
        EXPECT_EQ(r["operation"].toString(), u"getSerTime");
}

TEST_F(PlatformClientTest, VehicleQueryAnswers)
{
    struct Case
    {
        const char* name;
        const char* serial;
        const char* fault; // nullptr: none
        bool answered;
        bool outline;
    };
    // answered tells whether the client accepted the lookup; outline tells whether the vehicle's
    // items hold M1.
    const Case cases[] = {
        {"M1 among other items", "44000000012014051", nullptr, true, true},
        // Fields filled, but no outline item: the measurement may not start.
        {"no M1", "44000000012014052", nullptr, true, false},
        {"unknown vehicle (code -1)", "44000000012014059", nullptr, false, false},
        {"code -1 for a known vehicle", "44000000012014051", "code:-1", false, false},
        {"code 0", "44000000012014051", "code:0", false, false},
        {"malformed answer", "44000000012014051", "malformed", false, false},
        {"empty answer", "44000000012014051", "empty", false, false},
        {"HTTP 500", "44000000012014051", "http500", false, false},
        {"SOAP fault", "44000000012014051", "soap-fault", false, false},
    };
    PlatformClient c = client();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Faults are cleared before each case so that one case's fault cannot carry into the next.
        twin_.twin().setFaults({});
        if (k.fault)
            fault(k.fault);
        const platform::VehicleAnswer answer = c.queryVehicleData(QueryFor(k.serial));
        EXPECT_EQ(answer.answered, k.answered);
        EXPECT_EQ(answer.hasOutlineItem(), k.outline);
        if (k.answered) {
            EXPECT_EQ(answer.vehicle.serialNumber, QString::fromLatin1(k.serial));
            EXPECT_EQ(answer.vehicle.owner, u"湖北运输公司"_qs);
            EXPECT_EQ(answer.vehicle.length, u"9000");
            EXPECT_EQ(answer.vehicle.cargoboxHeight, u"600");
        } else {
            // An unanswered lookup leaves the vehicle fields empty rather than partly filled.
            EXPECT_TRUE(answer.vehicle.serialNumber.isEmpty());
        }
    }
}

TEST_F(PlatformClientTest, WriteResultsAndFailureTexts)
{
    struct Case
    {
        const char* name;
        const char* fault;
        const char* result;
    };
    // A code other than 1 comes back as it is. An unparsable answer and an empty answer each have
    // their own text, and HTTP 500 and a SOAP fault share the connection text.
    const Case cases[] = {
        {"accepted", nullptr, "1"},
        {"error code", "code:-1", "-1"},
        {"malformed answer", "malformed", "无法解析数据"},
        {"empty answer", "empty", "无返回数据"},
        {"HTTP 500", "http500", "不能连接服务器"},
        {"SOAP fault", "soap-fault", "不能连接服务器"},
    };
    PlatformClient c = client();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        twin_.twin().setFaults({});
        if (k.fault)
            fault(k.fault);
        // uploadResults and uploadPhoto map answers to the same result texts.
        EXPECT_EQ(c.uploadResults({}), QString::fromUtf8(k.result));
        EXPECT_EQ(c.uploadPhoto({}), QString::fromUtf8(k.result));
    }
}

TEST_F(PlatformClientTest, ServerTimeQueryResults)
{
    PlatformClient c = client();
    // A code -1 answer is a finished call without a time, unlike a SOAP fault, which sets
    // callFailed.
    fault("code:-1");
    platform::ServerTimeAnswer answer = c.queryServerTime(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(answer.callFailed);
    EXPECT_TRUE(answer.time.isEmpty());
    fault("soap-fault");
    answer = c.queryServerTime(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(answer.callFailed);
}

TEST_F(PlatformClientTest, HungPlatformFailsWithinTheTimeout)
{
    fault("hang");
    // The 300 ms io timeout must end each call to the hanging twin.
    PlatformClient c = client(std::chrono::milliseconds(300));
    const double start = sys::Now();
    EXPECT_EQ(c.uploadResults({}), u"不能连接服务器");
    EXPECT_FALSE(c.queryVehicleData(QueryFor("44000000012014051")).answered);
    // A generous bound: the calls gave up on their own instead of waiting for the peer.
    EXPECT_LT(sys::Now() - start, 10.0);
}

TEST(PlatformClientAlone, NobodyListening)
{
    // Listening on port 0 takes a free port, and closing the server leaves that port with no
    // listener, so every call fails to connect.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/jcjklw/services/jcjkService?wsdl").arg(probe.serverPort());
    probe.close();
    PlatformClient c([url] { return platform::PlatformEndpoint{url, kJkxlh}; });
    EXPECT_EQ(c.uploadResults({}), u"不能连接服务器");
    // A start without a reachable platform fails at its server-time step, so it gives that message
    // rather than the connection text.
    EXPECT_EQ(c.notifyInspectionStart({}), u"无法获取服务器时间");
    EXPECT_TRUE(c.queryServerTime(QStringLiteral("127.0.0.1")).callFailed);
    EXPECT_FALSE(c.queryVehicleData({}).answered);
}

TEST_F(PlatformClientTest, TheEndpointIsReadAtEveryCall)
{
    QString url = QStringLiteral("http://127.0.0.1:1/nowhere");
    // The lambda captures url by reference, so changing url between calls redirects the same
    // client. The first call goes to a port with nothing on it.
    PlatformClient c([&url] { return platform::PlatformEndpoint{url, kJkxlh}; });
    EXPECT_EQ(c.uploadResults({}), u"不能连接服务器");
    url = twin_.endpoint();
    EXPECT_EQ(c.uploadResults({}), u"1");
}

} // namespace
