// The window's platform steps against the platform twin: what is sent in which order, and what the
// operator is told.
#include "platform/PlatformSteps.h"
#include "QtPrinting.h"
#include "TwinThread.h"
#include "platform/PlatformClient.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

using platform::Notice;

// The twin runs on its own thread and records every request. The client's endpoint factory always
// returns the twin's URL with "KS01". results_ copies the station and serial number from notice_,
// so the result upload and the notices describe the same inspection. dir_ is the directory that
// picture files are read from.
class PlatformStepsTest : public ::testing::Test
{
protected:
    PlatformStepsTest()
    {
        // A fixed server time lets the clock test predict the exact time that gets set.
        twin_.twin().setServerTime(QStringLiteral("2024-05-06 07:08:09"));
        const QString url = twin_.endpoint();
        // The URL is captured by value because the lambda outlives this constructor's local.
        client_ = std::make_unique<platform::PlatformClient>([url] {
            return platform::PlatformEndpoint{url, QStringLiteral("KS01")};
        });
        notice_.station = {QStringLiteral("4400000001"), QStringLiteral("44000000010001"),
                           QStringLiteral("01"), QStringLiteral("127.0.0.1")};
        notice_.vehicle = {QStringLiteral("44000000012014051"), QStringLiteral("1"), QStringLiteral("02"),
                           QStringLiteral("鄂A12345"), QStringLiteral("LVIN1")};
        results_.station = notice_.station;
        results_.serialNumber = notice_.vehicle.serialNumber;
    }
    // Sets the twin's faults to just this one, parsed from text. In these tests, the part after
    // "@" limits the fault to requests with that jkid.
    void fault(const char* text)
    {
        twin_.twin().setFaults({*twins::PlatformFault::Parse(QString::fromLatin1(text))});
    }
    // Lists the recorded requests in order, by jkid. A request without one, such as the
    // server-time call, is listed by its operation name.
    QStringList sent()
    {
        QStringList list;
        for (const QJsonObject& r : twin_.twin().requests()) {
            const QString jkid = r["parts"].toObject()["jkid"].toString();
            list.append(jkid.isEmpty() ? r["operation"].toString() : jkid);
        }
        return list;
    }
    // Joins title and text with "|" so a whole list of notices compares in one assertion.
    static QStringList Texts(const QList<Notice>& notices)
    {
        QStringList texts;
        for (const Notice& n : notices)
            texts.append(n.title + u'|' + n.text);
        return texts;
    }

    platformtest::TwinThread twin_;
    std::unique_ptr<platform::PlatformClient> client_;
    platform::InspectionNotice notice_;
    platform::ResultUpload results_;
    testsupport::WorkingDir dir_;
};

// Only the date and whole seconds come from the server; the local 300 ms survive. 2020-01-01
// 00:00:00.300 becomes 2024-05-06 07:08:09.300, after exactly one request.
TEST_F(PlatformStepsTest, ClockFollowsTheServerTime)
{
    sys::FixedWallClock clock(QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0, 300)));
    const platform::ClockSyncOutcome outcome =
        platform::SyncClockWithPlatform(*client_, QStringLiteral("127.0.0.1"), clock);
    EXPECT_TRUE(outcome.set) << outcome.logText.toStdString();
    EXPECT_EQ(clock.now(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 300)));
    EXPECT_EQ(sent(), QStringList{u"18C50"_qs});
}

TEST_F(PlatformStepsTest, ClockStaysWithoutAUsableServerTime)
{
    // Each fault leaves the clock untouched, checked with setCalls() of zero, and still produces
    // log text that says why.
    for (const char* f : {"bad-time", "code:-1", "soap-fault", "empty"}) {
        fault(f);
        sys::FixedWallClock clock(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        const platform::ClockSyncOutcome outcome =
            platform::SyncClockWithPlatform(*client_, QStringLiteral("127.0.0.1"), clock);
        EXPECT_FALSE(outcome.set) << f;
        EXPECT_FALSE(outcome.logText.isEmpty()) << f;
        EXPECT_EQ(clock.setCalls(), 0) << f;
    }
}

// Without a fetched vehicle, nothing is sent. With one, the server time is fetched before the
// start notice.
TEST_F(PlatformStepsTest, StartNeedsTheFetchedVehicle)
{
    const platform::StepOutcome refused = platform::NotifyPlatformOfStart(*client_, false, notice_);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(Texts(refused.notices),
              QStringList{u"提示|联网测量前必须联网检索到本车辆信息，且确保有外廓尺寸检测项目！"_qs});
    EXPECT_TRUE(sent().isEmpty());

    const platform::StepOutcome started = platform::NotifyPlatformOfStart(*client_, true, notice_);
    EXPECT_TRUE(started.ok);
    EXPECT_TRUE(started.notices.isEmpty());
    EXPECT_EQ(sent(), (QStringList{u"getSerTime"_qs, u"18C55"_qs}));
}

TEST_F(PlatformStepsTest, StartRefusedByThePlatform)
{
    // A failure in the time fetch and a failure in the start notice itself give the same notice
    // and status text.
    for (const char* f : {"code:-1@18C55", "servertime", "http500", "empty@18C55"}) {
        fault(f);
        const platform::StepOutcome outcome = platform::NotifyPlatformOfStart(*client_, true, notice_);
        EXPECT_FALSE(outcome.ok) << f;
        EXPECT_EQ(Texts(outcome.notices), QStringList{u"开始测量|无法联网通知服务器！"_qs}) << f;
        EXPECT_EQ(outcome.statusText, u"无法联网通知服务器！"_qs) << f;
    }
}

// The order is: results, photo, server time, end notice. The photo is therefore request 1; its zp
// decodes back to the file's bytes, and pssj comes from the clock passed in, not from the server.
TEST_F(PlatformStepsTest, SavedRecordIsReportedInOrder)
{
    const QByteArray picture("\xff\xd8\xff\xe0 a picture", 13);
    dir_.write(QStringLiteral("2.jpg"), picture);
    const sys::FixedWallClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 9, 0)));
    const platform::StepOutcome outcome =
        platform::ReportSavedRecord(*client_, results_, notice_, dir_.file(QStringLiteral("2.jpg")), clock);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(Texts(outcome.notices),
              (QStringList{u"上传数据|数据成功上传到服务器！"_qs,
                           u"上传外廓尺寸图片数据|第一外廓尺寸图片数据成功上传到服务器！"_qs,
                           u"上传数据|通知服务器完成测量！"_qs}));
    EXPECT_EQ(sent(), (QStringList{u"18C81"_qs, u"18C63"_qs, u"getSerTime"_qs, u"18C58"_qs}));
    const QJsonObject photo = twin_.twin().requests()[1]["document"].toObject()["decoded"].toObject();
    EXPECT_EQ(QByteArray::fromBase64(photo["zp"].toString().toLatin1()), picture);
    EXPECT_EQ(photo["pssj"].toString(), u"2024-05-06 07:09:00");
}

// A refused result upload and an unreadable picture each get their own notice, and the end notice
// is still sent. The photo request is never made because the file cannot be opened.
TEST_F(PlatformStepsTest, FailedUploadsAreToldOneByOneAndDoNotStopTheOthers)
{
    fault("code:0@18C81");
    const sys::FixedWallClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 9, 0)));
    const platform::StepOutcome outcome = platform::ReportSavedRecord(
        *client_, results_, notice_, dir_.file(QStringLiteral("missing.jpg")), clock);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(Texts(outcome.notices),
              (QStringList{u"上传数据|上传数据到服务器失败！"_qs,
                           u"上传外廓尺寸图片数据1|无法打开外廓尺寸图片请检查图片是否存在！"_qs,
                           u"上传数据|通知服务器完成测量！"_qs}));
    EXPECT_EQ(sent(), (QStringList{u"18C81"_qs, u"getSerTime"_qs, u"18C58"_qs}));

    // When the end notice itself fails, the final notice reports it as a Warning, and the notices
    // before it are unchanged.
    fault("malformed");
    const QList<Notice> failed = platform::ReportSavedRecord(*client_, results_, notice_,
                                                             dir_.file(QStringLiteral("missing.jpg")), clock)
                                     .notices;
    EXPECT_EQ(Texts(failed).last(), u"上传数据|无法通知服务器完成测量！"_qs);
    EXPECT_EQ(failed.last().kind, Notice::Kind::Warning);
}

} // namespace
