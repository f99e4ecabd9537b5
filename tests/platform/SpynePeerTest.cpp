// The station's SOAP client against Debian's python3-spyne, a SOAP stack that shares nothing with
// either the station or the platform twin: our service description must hold against a third reading.
#include "QtPrinting.h"
#include "platform/PlatformClient.h"
#include "sys/Clock.h"
#include "twins/PlatformTwin.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// SetUp checks that this path is executable and fails with a message naming the package when it is
// not.
constexpr char kPython[] = "/usr/bin/python3";
// The peer answers time queries with this value, and the start notice must then carry it as kssj.
constexpr char kServerTime[] = "2024-05-06 07:08:09";

class SpynePeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QString::fromLatin1(kPython)).isExecutable())
            << "python3-spyne is not installed";
        peer_.setProcessChannelMode(QProcess::SeparateChannels);
        // The arguments are the peer script, the address, port 0 for a free port, the namespace
        // shared with the twin, and the server time to serve.
        peer_.start(QString::fromLatin1(kPython),
                    {QStringLiteral(KESTRAN_SPYNE_PEER), QStringLiteral("127.0.0.1"), QStringLiteral("0"),
                     QLatin1String(twins::kPlatformNamespace), QString::fromLatin1(kServerTime)});
        ASSERT_TRUE(peer_.waitForStarted(10000));
        // The peer's first output line announces where it is listening, and the port is read from
        // it because 0 was asked for. The 30 seconds allow for a slow start-up.
        const QByteArray first = line(30.0);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("serving on (127\\.0\\.0\\.1:\\d+)"))
                .match(QString::fromUtf8(first));
        ASSERT_TRUE(m.hasMatch()) << first.toStdString() << peer_.readAllStandardError().toStdString();
        url_ = QStringLiteral("http://%1/jcjklw/services/jcjkService?wsdl").arg(m.captured(1));
    }
    void TearDown() override
    {
        peer_.terminate();
        peer_.waitForFinished(5000);
    }
    // Polls in 100 ms steps until a whole line is ready, the deadline passes or the peer exits,
    // then returns whatever readLine gives, trimmed.
    QByteArray line(double seconds = 10.0)
    {
        const double deadline = sys::Now() + seconds;
        while (!peer_.canReadLine() && sys::Now() < deadline && peer_.state() == QProcess::Running)
            peer_.waitForReadyRead(100);
        return peer_.readLine().trimmed();
    }
    // After each request the peer prints one JSON line describing what it received. A missing or
    // malformed line gives an empty object, so the checks fail instead of crashing.
    QJsonObject call() { return QJsonDocument::fromJson(line()).object(); }
    platform::PlatformClient client()
    {
        const QString url = url_;
        return platform::PlatformClient([url] {
            return platform::PlatformEndpoint{url, QStringLiteral("KS0123456789ABCDEF0123456789ABCDEF")};
        });
    }

    QProcess peer_;
    QString url_;
};

TEST_F(SpynePeer, QueriesAndWrites)
{
    platform::PlatformClient c = client();

    EXPECT_EQ(c.queryServerTime(QStringLiteral("127.0.0.1")).time, QString::fromLatin1(kServerTime));
    QJsonObject seen = call();
    EXPECT_EQ(seen["jkid"].toString(), u"18C50");
    EXPECT_EQ(seen["xtlb"].toString(), u"18");
    EXPECT_EQ(seen["fields"].toObject()["sqip"].toString(), u"127.0.0.1");

    const platform::VehicleAnswer vehicle = c.queryVehicleData(
        {QStringLiteral("4400000001"), QStringLiteral("44000000012014051"), QStringLiteral("鄂A12345"),
         QStringLiteral("02"), QString(), QStringLiteral("127.0.0.1")});
    EXPECT_TRUE(vehicle.hasOutlineItem());
    // Chinese text crosses both ways unchanged: UTF-8 bytes, no double encoding.
    EXPECT_EQ(vehicle.vehicle.owner, u"湖北运输公司"_qs);
    seen = call();
    EXPECT_EQ(seen["fields"].toObject()["hphm"].toString(), u"鄂A12345"_qs);

    platform::InspectionNotice notice;
    notice.vehicle.plateNo = QStringLiteral("鄂A12345");
    notice.vehicle.vin = QStringLiteral("LV<&>1");
    // The start notice makes two requests: first getSerTime, whose answer becomes kssj, then 18C55
    // with the vehicle group. The VIN's <, & and > arrive unchanged at a third SOAP stack.
    EXPECT_EQ(c.notifyInspectionStart(notice), u"1");
    EXPECT_EQ(call()["operation"].toString(), u"getSerTime");
    seen = call();
    EXPECT_EQ(seen["jkid"].toString(), u"18C55");
    EXPECT_EQ(seen["group"].toString(), u"vehispara");
    EXPECT_EQ(seen["fields"].toObject()["kssj"].toString(), QString::fromLatin1(kServerTime));
    EXPECT_EQ(seen["fields"].toObject()["clsbdh"].toString(), u"LV<&>1");

    platform::ResultUpload results;
    // Markup characters in a result field must survive the upload in the same way.
    results.standardHeight = QStringLiteral("3500<&");
    EXPECT_EQ(c.uploadResults(results), u"1");
    seen = call();
    EXPECT_EQ(seen["jkid"].toString(), u"18C81");
    EXPECT_EQ(seen["fields"].toObject()["bzcwkg"].toString(), u"3500<&");
}

} // namespace
