// lanesim platform as a process: the station's SOAP client against it, its JSON lines and its faults
// switched from standard input.
#include "LanesimProcess.h"
#include "platform/PlatformClient.h"
#include "support/TempDir.h"
#include "sys/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Waits up to 10 s for a whole line; on timeout readLine gives nothing and the result is an empty
// object, which fails the comparisons that follow instead of hanging.
QJsonObject NextLine(QProcess& process)
{
    const double deadline = sys::Now() + 10.0;
    while (!process.canReadLine() && sys::Now() < deadline)
        process.waitForReadyRead(100);
    return QJsonDocument::fromJson(process.readLine()).object();
}

TEST(LanesimPlatform, ServesTheStationAndReportsEveryRequest)
{
    testsupport::WorkingDir dir;
    // One vehicle, whose plate, owner and length the query answer must give back.
    dir.write(
        QStringLiteral("vehicles.json"),
        QStringLiteral(R"([{"jylsh":"44000000012014051","hphm":"鄂A12345","hpzl":"02","syr":"湖北运输公司",)"
                       R"("cwkc":9000,"jyxm":"M1,M2"}])")
            .toUtf8());
    QProcess lanesim;
    lanesim.start(lanesimtest::kLanesim,
                  {QStringLiteral("platform"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                   QStringLiteral("--vehicles"), dir.file(QStringLiteral("vehicles.json")),
                   QStringLiteral("--time"), QStringLiteral("2024-05-06 07:08:09")});
    ASSERT_TRUE(lanesim.waitForStarted(5000));
    ASSERT_TRUE(lanesim.waitForReadyRead(5000));
    const QString ready = QString::fromUtf8(lanesim.readLine());
    // Port 0 in --listen means the real port is only known from the ready line, which also names
    // the endpoint URL the client must use.
    const QRegularExpressionMatch endpoint =
        QRegularExpression(QStringLiteral("serving on 127\\.0\\.0\\.1:\\d+ \\(endpoint (\\S+)\\)"))
            .match(ready);
    ASSERT_TRUE(endpoint.hasMatch()) << ready.toStdString();
    const QString url = endpoint.captured(1);
    // The client asks this function for its endpoint: the captured URL and KS01.
    platform::PlatformClient client([url] {
        return platform::PlatformEndpoint{url, QStringLiteral("KS01")};
    });

    const platform::VehicleAnswer answer =
        client.queryVehicleData({QStringLiteral("4400000001"), QString(), QStringLiteral("鄂A12345"),
                                 QStringLiteral("02"), QString(), QStringLiteral("127.0.0.1")});
    EXPECT_TRUE(answer.hasOutlineItem());
    EXPECT_EQ(answer.vehicle.owner.toStdString(), "湖北运输公司");
    EXPECT_EQ(answer.vehicle.length.toStdString(), "9000");
    // Each request the platform answers is printed as one request line holding the decoded
    // document and the answer.
    QJsonObject line = NextLine(lanesim);
    EXPECT_EQ(line["event"].toString().toStdString(), "request");
    EXPECT_EQ(line["document"].toObject()["decoded"].toObject()["hphm"].toString().toStdString(), "鄂A12345");
    EXPECT_EQ(line["answer"].toObject()["code"].toString().toStdString(), "1");

    // Fault commands on standard input are acknowledged with a faults line before the next request
    // is made.
    lanesim.write("fault soap-fault@18C81\n");
    line = NextLine(lanesim);
    EXPECT_EQ(line["event"].toString().toStdString(), "faults");
    // Only the upload is refused; notifyInspectionEnd right after it still gets code 1.
    EXPECT_EQ(client.uploadResults({}).toStdString(), "不能连接服务器");
    EXPECT_EQ(NextLine(lanesim)["answer"].toObject()["fault"].toString().toStdString(), "soap-fault@18C81");
    EXPECT_EQ(client.notifyInspectionEnd({}).toStdString(), "1");

    lanesim.write("clear\n");
    // The two request lines from notifyInspectionEnd were not read yet, so they come before the
    // reply to clear.
    NextLine(lanesim); // getSerTime
    NextLine(lanesim); // 18C58
    EXPECT_EQ(NextLine(lanesim)["event"].toString().toStdString(), "faults");
    // With the faults cleared, the upload succeeds again.
    EXPECT_EQ(client.uploadResults({}).toStdString(), "1");
    EXPECT_EQ(lanesimtest::Terminate(lanesim), 0);
}

TEST(LanesimPlatform, RefusesWhatItCannotServe)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        int status;
    };
    // A non-loopback listen address ends with status 1, while a missing vehicle file and an
    // unknown fault end with 2.
    const Case cases[] = {
        {"not a loopback address", {QStringLiteral("--listen"), QStringLiteral("192.168.1.100:9080")}, 1},
        {"no vehicle file", {QStringLiteral("--vehicles"), QStringLiteral("/nonexistent/vehicles.json")}, 2},
        {"unknown fault", {QStringLiteral("--fault"), QStringLiteral("explode")}, 2},
    };
    for (const Case& c : cases) {
        QProcess lanesim;
        lanesim.start(lanesimtest::kLanesim, QStringList{QStringLiteral("platform")} + c.arguments);
        ASSERT_TRUE(lanesim.waitForFinished(10000)) << c.name;
        EXPECT_EQ(lanesim.exitCode(), c.status) << c.name;
    }
}

} // namespace
