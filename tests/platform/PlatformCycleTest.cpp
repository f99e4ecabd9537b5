// The measuring cycle with its links to the supervision platform (the twin on loopback) and the result
// database (a PostgreSQL server of the test's own, through QODBC): the vehicle fetched, the start
// announced, an offline pass saved and reported, and what goes wrong on the way. The engine has no
// devices, so a start goes as far as the platform and then stops; the offline test gives the result.
#include "PostgresServer.h"
#include "QtPrinting.h"
#include "TwinThread.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "engine/Kestran.h"
#include "platform/StationLinks.h"
#include "records/Statements.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// Tells LeakSanitizer to ignore leaks reported inside the PostgreSQL ODBC driver library, so only
// leaks elsewhere fail the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:psqlodbcw.so\n";
}

namespace {

using namespace std::chrono_literals;
using workflow::MeasuringCycle;
namespace keys = config::keys;

// Used at the end to check that no dialog or status text shows the database password.
const QString& kPassword = platformtest::kPostgresPassword;
const QString kPlatformSerial = QStringLiteral("44000000012014051");
// Set apart from the station clock's 08:00 so the documents show which clock each field took: kssj
// and jssj carry this time, the photo's pssj the station's.
const QString kServerTime = QStringLiteral("2026-12-13 07:59:30");
// The three recorded pass files are copied from here into the station folder under kPassPrefix.
const QString kPassSource = QStringLiteral(KESTRAN_ENGINE_TEST_DATA "/passes/Datas/0/R20240105_174803$");
const QString kPassPrefix = QStringLiteral("Datas/0/R20240105_174803$");
// The bytes written as the rear picture; 18C63 must carry exactly these, base64-encoded.
const QByteArray kPhoto = QByteArrayLiteral("\xff\xd8\xff\xe0 the rear camera's picture");

// Creates CarOutside with one row, A1. The result-database tests fetch it: its plate, type,
// CCLength 9600 and ONETWO 5000 reappear on the form.
const QString kCreateTable =
    platformtest::kCreateCarOutside +
    QStringLiteral(
        "insert into CarOutside (jclsh, CPHM, HMZL, CLLX, CZDW, FDJH, IsNewCar, JCCS, CCLength, CCWidth,"
        " CCHeight, CCWeight, ONETWO) values"
        " ('A1', '豫A12345', '01', 'H11 重型普通货车', '某某运输公司', 'LFV2A21K0A3000001', '否', '1',"
        "  '9600', '2500', '3200', '8000', '5000');");

class PlatformCycleTest : public platformtest::PostgresTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(station.ok()) << station.error().toStdString();
        ASSERT_TRUE(station.openDatabase());
        // StartFrom can fail with a fatal assertion, and HasFatalFailure stops SetUp there so
        // nothing more runs against a missing table.
        StartFrom(kCreateTable);
        if (HasFatalFailure())
            return;
        twin.twin().setServerTime(kServerTime);
        // A single platform vehicle whose items include M1, so its lookup permits a start.
        twin.twin().setVehicles({{{"jylsh", kPlatformSerial},
                                  {"hphm", QStringLiteral("鄂A12345")},
                                  {"hpzl", "02"},
                                  {"clsbdh", "LVIN1"},
                                  {"cllx", "H11"},
                                  {"syr", QStringLiteral("湖北运输公司")},
                                  {"cwkc", "9600"},
                                  {"cwkk", "2500"},
                                  {"cwkg", "3200"},
                                  {"jycs", "2"},
                                  {"jyxm", "M1,M2"}}});
        ASSERT_TRUE(config::WriteSetting(keys::user::Endpoint.id, twin.endpoint()));
        ASSERT_TRUE(config::WriteSetting(keys::user::Jkxlh.id, QStringLiteral("KS01")));
        ASSERT_TRUE(config::WriteSetting(keys::user::AutoCheck.id, 0));
        session.userName = QStringLiteral("admin");
        session.lineCode = QStringLiteral("01");
        // No process waits, so the engine's steps do not hold up the test.
        engine.SetWaits(engine::ProcessWaits::None());
        engine.SetFrontReference(22000);

        // The status line reads back the last text shown and records every text, so a test can
        // check a waiting message even after a later text has replaced it.
        platform::StatusLine status;
        status.text = [this] { return statusLine; };
        status.show = [this](const QString& text) {
            statusLine = text;
            statusShown << text;
        };
        // Short platform and result-database timeouts keep the hang and stopped-server cases
        // brief.
        links = platform::MakeStationLinks(platform::LinkEnvironment{
            session, dialogs, clock, status, platform::PlatformTimeouts{2000ms, 500ms},
            platform::ResultDbTimeouts{2s, 5s}});
        cycle = std::make_unique<MeasuringCycle>(MeasuringCycle::Environment{
            engine, nullptr, session, dialogs, clock, links->over(unbuilt.peripherals())});
        settings.imageDirectory = QStringLiteral("VMTemp");
        settings.pictureArchive = QStringLiteral("../DataImages");
        settings.commandFolder = QStringLiteral("../command");
        settings.institutionCode = QStringLiteral("4400000001");
        settings.deviceCode = QStringLiteral("44000000010001");
        settings.localIp = QStringLiteral("127.0.0.1");
        // The callback returns the fixture's settings member, so a later change such as
        // useResultDatabase is seen whenever the cycle calls it.
        cycle->setSettingsSource([this] { return settings; });
        cycle->connectEngine();
        cycle->setSystemRunning(true);
        cycle->setBackgroundReady(MeasuringCycle::BackgroundSource::Built);
        // All three recorded files are copied so that measureOffline can open 0.rec with its
        // companions beside it.
        for (const char* suffix : {"0.rec", "1.rec", "F.rec"})
            ASSERT_TRUE(QFile::copy(kPassSource + suffix, station.stationFile(kPassPrefix + suffix)))
                << suffix;
    }

    // The command file is turned off so the vehicle comes from the platform alone.
    void platformMode()
    {
        session.platformConnected = true;
        session.commandFile = false;
    }
    void useResultDatabase()
    {
        ASSERT_TRUE(config::WriteSetting(keys::resultDb::IP.id, QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(config::WriteSetting(keys::resultDb::DBName.id, QStringLiteral("resultdb")));
        ASSERT_TRUE(config::WriteSetting(keys::resultDb::User.id, QStringLiteral("sa")));
        ASSERT_TRUE(config::WriteSetting(keys::resultDb::Password.id, kPassword));
        // The port is that of the test's own PostgreSQL server, held by the base fixture.
        ASSERT_TRUE(config::WriteSetting(keys::resultDb::Port.id, server_->port()));
        settings.resultDatabase = true;
    }
    void fault(const char* text)
    {
        // Only texts the parser accepts may be passed, since the parse result is used without a
        // check.
        twin.twin().setFaults({*twins::PlatformFault::Parse(QString::fromLatin1(text))});
    }

    // The recorded pass as the result of the vehicle on the form, with the rear camera's picture.
    void measureOffline()
    {
        // The scripted file dialog answers with 0.rec, so OfflineTest loads the recorded pass and
        // must leave save enabled.
        dialogs.fileName = station.stationFile(kPassPrefix + "0.rec");
        cycle->OfflineTest();
        ASSERT_TRUE(cycle->form().save.enabled) << cycle->form().status.toStdString();
        // The picture goes to VMTemp/2.jpg under the image directory set in SetUp; the photo
        // report later carries these bytes.
        QDir().mkpath(station.stationFile(QStringLiteral("VMTemp")));
        QFile photo(station.stationFile(QStringLiteral("VMTemp/2.jpg")));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly) && photo.write(kPhoto) == kPhoto.size());
    }

    // The documents and calls the twin received, by name ("getSerTime", "18C55", …).
    QStringList sent()
    {
        QStringList list;
        for (const QJsonObject& r : twin.twin().requests()) {
            // A request without a jkid part is a bare operation such as getSerTime, so it is
            // listed by its operation name.
            const QString jkid = r["parts"].toObject()["jkid"].toString();
            list.append(jkid.isEmpty() ? r["operation"].toString() : jkid);
        }
        return list;
    }
    // The decoded fields of the last document of that name.
    QJsonObject document(const QString& jkid)
    {
        const QList<QJsonObject> requests = twin.twin().requests();
        // Walks from the newest request backwards, so a name sent twice gives its latest document.
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if ((*it)["parts"].toObject()["jkid"].toString() == jkid)
                return (*it)["document"].toObject()["decoded"].toObject();
        // A missing document fails the test and returns an empty object, so the checks that follow
        // fail rather than crash.
        ADD_FAILURE() << "no " << jkid.toStdString();
        return {};
    }
    bool storedLocally(const QString& serial)
    {
        QSqlQuery query;
        // Looks the serial up with the records layer's own statement; a row means the save reached
        // the station's database.
        query.prepare(QString::fromLatin1(records::sql::SelectMeasureById));
        query.addBindValue(serial);
        return query.exec() && query.next();
    }

    testsupport::StationFolder station;
    platformtest::TwinThread twin;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    // Fixed at 08:00 on the same day as kServerTime, so fields stamped by the station read
    // 2026-12-13 08:00:00.
    sys::FixedWallClock clock{QDateTime(QDate(2026, 12, 13), QTime(8, 0))};
    engine::Kestran engine;
    workflow::UnbuiltPeripherals unbuilt;
    QString statusLine;
    QStringList statusShown;
    std::unique_ptr<platform::StationLinks> links;
    workflow::WorkflowSettings settings;
    // Declared last, so it is destroyed before every member that was passed into its Environment.
    std::unique_ptr<MeasuringCycle> cycle;
};

// Platform-connected mode: the vehicle comes from the platform, the start is announced with the server
// time, and the saved record is reported as results, photo and end, each document with the vehicle's
// and the station's fields.
TEST_F(PlatformCycleTest, TheVehicleFromThePlatformIsStartedSavedAndReported)
{
    platformMode();
    cycle->NewMeasurement();
    workflow::MeasureForm& form = cycle->form();
    form.serialNumber.text = kPlatformSerial;
    // The lookup fills the form from the platform's record; if it fails, the dialogs shown are
    // printed.
    ASSERT_TRUE(cycle->QueryVehicleInfo()) << dialogs.shown().join(u'\n').toStdString();
    EXPECT_EQ(form.plateNo.text, QStringLiteral("鄂A12345"));
    EXPECT_EQ(form.vehicleOwner.text, QStringLiteral("湖北运输公司"));
    // The type starts with the platform's cllx code H11; the rest of its text is not fixed here.
    EXPECT_TRUE(form.vehicleType.text.startsWith(u"H11")) << form.vehicleType.text.toStdString();
    EXPECT_EQ(form.standard.length.text, u"9600");
    EXPECT_EQ(form.checkNo.text, u"2");
    // The lookup answered and listed M1, so the links report it as good for a start.
    EXPECT_TRUE(links->lookup().vehicleQueryOk());
    // The waiting text is still found in statusShown although later texts replaced it on the line.
    EXPECT_TRUE(statusShown.contains(QStringLiteral("正在获取车辆信息，请稍候...")));

    cycle->StartMeasure();
    // 18R03 is the lookup made by QueryVehicleInfo; StartMeasure then adds getSerTime and the
    // 18C55 start notice.
    EXPECT_EQ(sent(), (QStringList{u"18R03"_qs, u"getSerTime"_qs, u"18C55"_qs}));
    const QJsonObject start = document(QStringLiteral("18C55"));
    EXPECT_EQ(start["jylsh"].toString(), kPlatformSerial);
    EXPECT_EQ(start["hphm"].toString(), QStringLiteral("鄂A12345"));
    EXPECT_EQ(start["jcxdh"].toString(), u"01");
    EXPECT_EQ(start["gwjysbbh"].toString(), u"44000000010001");
    EXPECT_EQ(start["kssj"].toString(), kServerTime);
    // The platform took it; the engine without devices refuses to measure.
    EXPECT_FALSE(dialogs.shown().join(u'\n').contains(QStringLiteral("无法联网通知服务器")));
    EXPECT_EQ(form.status, QStringLiteral("系统测量遇到问题，请再次尝试启动！"));

    measureOffline();
    dialogs.boxes.clear();
    cycle->savedata();
    EXPECT_EQ(form.hostStatusCode, 9) << form.status.toStdString();
    EXPECT_TRUE(storedLocally(kPlatformSerial));
    // mid(3) drops the three earlier requests and leaves the save's reports: results, photo, then
    // the end notice with its own time request.
    EXPECT_EQ(sent().mid(3), (QStringList{u"18C81"_qs, u"18C63"_qs, u"getSerTime"_qs, u"18C58"_qs}));
    const QJsonObject results = document(QStringLiteral("18C81"));
    EXPECT_EQ(results["jylsh"].toString(), kPlatformSerial);
    EXPECT_EQ(results["cwkc"].toString(), form.measured.length.text);
    EXPECT_EQ(results["cwkk"].toString(), form.measured.width.text);
    EXPECT_EQ(results["cwkg"].toString(), form.measured.height.text);
    EXPECT_EQ(results["bzcwkc"].toString(), u"9600");
    // The outline verdict is sent as 1 when it is 1 and as 2 for anything else.
    EXPECT_EQ(results["clwkccpd"].toString(), cycle->verdicts().outline == 1 ? u"1" : u"2");
    EXPECT_EQ(results["wjr"].toString(), u"admin");
    const QJsonObject photo = document(QStringLiteral("18C63"));
    // zp holds the picture base64-encoded; decoding gives back the exact bytes written.
    EXPECT_EQ(QByteArray::fromBase64(photo["zp"].toString().toLatin1()), kPhoto);
    // The photo time comes from the station clock, while 18C58's jssj takes the server time.
    EXPECT_EQ(photo["pssj"].toString(), u"2026-12-13 08:00:00");
    EXPECT_EQ(document(QStringLiteral("18C58"))["jssj"].toString(), kServerTime);
    // Dialogs are recorded as kind|title|text.
    EXPECT_TRUE(dialogs.shown().contains(u"information|上传数据|数据成功上传到服务器！"_qs))
        << dialogs.shown().join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.shown().contains(u"information|上传数据|通知服务器完成测量！"_qs));
}

// The result database gives the vehicle and takes the results: values, verdict words, the read flag
// and the write time, as psql reads them back.
TEST_F(PlatformCycleTest, TheVehicleFromTheResultDatabaseGetsItsResultsWrittenBack)
{
    useResultDatabase();
    session.commandFile = false;
    cycle->NewMeasurement();
    workflow::MeasureForm& form = cycle->form();
    form.serialNumber.text = QStringLiteral("A1");
    ASSERT_TRUE(cycle->QueryVehicleInfo()) << dialogs.shown().join(u'\n').toStdString();
    EXPECT_EQ(form.plateNo.text, QStringLiteral("豫A12345"));
    EXPECT_EQ(form.vehicleType.text, QStringLiteral("H11 重型普通货车"));
    // Standard dimensions come from the A1 row: CCLength 9600, and ONETWO 5000 as the first axle
    // distance.
    EXPECT_EQ(form.standard.length.text, u"9600");
    EXPECT_EQ(form.standard.axisDis[0].text, u"5000");

    measureOffline();
    cycle->savedata();
    EXPECT_EQ(form.hostStatusCode, 9) << form.status.toStdString();
    EXPECT_TRUE(storedLocally(QStringLiteral("A1")));
    EXPECT_TRUE(statusShown.contains(QStringLiteral("正在写入远程数据库，请稍候...")));
    // Verdict 1 becomes 合格 and any other value 不合格, the word LengthPD must hold.
    const QString verdict = [&](int v) {
        return v == 1 ? u"合格"_qs : u"不合格"_qs;
    }(cycle->verdicts().length);
    // psql returns the columns joined by |; Readflag must be 1 and WriteTime the station clock's
    // time.
    EXPECT_EQ(server_->psql(QStringLiteral("select Length, Width, Height, LengthPD, Readflag, WriteTime from "
                                           "CarOutside where jclsh = 'A1'")),
              QStringList({form.measured.length.text, form.measured.width.text, form.measured.height.text,
                           verdict, u"1"_qs, u"2026-12-13 08:00:00"_qs})
                  .join(u'|'));
    EXPECT_TRUE(twin.twin().requests().isEmpty()) << "the platform is not asked outside its mode";
}

// What the platform or the database refuses is told, and the record stays saved on the station.
TEST_F(PlatformCycleTest, APlatformThatRefusesOrHangsRefusesTheStartAndLosesNothingAtTheSave)
{
    platformMode();
    cycle->NewMeasurement();
    workflow::MeasureForm& form = cycle->form();
    form.serialNumber.text = kPlatformSerial;
    ASSERT_TRUE(cycle->QueryVehicleInfo());

    struct Case
    {
        const char* fault;
        const char* waiting;
    };
    // Three ways the start notice can fail: an error code only on 18C55, a hang only on 18C55, and
    // HTTP 500 on every call. Each must give the same single dialog.
    for (const Case& c : {Case{"code:-1@18C55", "正在通知监管平台开始检测，请稍候..."},
                          Case{"hang@18C55", "正在通知监管平台开始检测，请稍候..."},
                          Case{"http500", "正在通知监管平台开始检测，请稍候..."}}) {
        SCOPED_TRACE(c.fault);
        fault(c.fault);
        dialogs.boxes.clear();
        statusShown.clear();
        // The window's thread goes on while the platform is waited for.
        bool timerRan = false;
        QTimer timer; // ends with this case, so a tick after the call cannot reach timerRan
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] { timerRan = true; });
        timer.start(50);
        cycle->StartMeasure();
        EXPECT_EQ(dialogs.shown(), QStringList{u"information|开始测量|无法联网通知服务器！"_qs});
        EXPECT_TRUE(statusShown.contains(QString::fromUtf8(c.waiting)));
        // A refused start leaves no pass outstanding.
        EXPECT_FALSE(cycle->passOutstanding());
        // Only the hang keeps the call waiting past the timer's 50 ms, so only there does the tick
        // prove that events ran during the wait.
        if (QByteArray(c.fault).startsWith("hang")) {
            EXPECT_TRUE(timerRan);
        }
    }

    // At the save every refusal is told in turn; the record is kept.
    fault("code:-1");
    // With code -1 on every write, the save must still store the record and report each refusal in
    // its own dialog.
    measureOffline();
    dialogs.boxes.clear();
    cycle->savedata();
    EXPECT_TRUE(storedLocally(kPlatformSerial));
    EXPECT_EQ(form.hostStatusCode, 9) << form.status.toStdString();
    EXPECT_TRUE(dialogs.shown().contains(u"information|上传数据|上传数据到服务器失败！"_qs))
        << dialogs.shown().join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.shown().contains(u"information|上传外廓尺寸图片数据1|上传数据到服务器失败！"_qs));
    EXPECT_TRUE(dialogs.shown().contains(u"information|上传数据|无法通知服务器完成测量！"_qs));
}

// A lookup the platform cannot answer, or one that finds no outline item, lets nothing start: the
// start is refused before the platform is asked.
TEST_F(PlatformCycleTest, APlatformLookupWithoutTheOutlineItemOrAnAnswerStartsNothing)
{
    platformMode();
    cycle->NewMeasurement();
    workflow::MeasureForm& form = cycle->form();
    form.serialNumber.text = kPlatformSerial;
    // A refused start shows only the notice and sends nothing, so the twin's request count must
    // not grow.
    const auto startRefused = [&] {
        const int before = int(twin.twin().requests().size());
        dialogs.boxes.clear();
        form.vehicleType.text = QStringLiteral("H11 重型普通货车");
        cycle->StartMeasure();
        EXPECT_EQ(dialogs.shown(),
                  QStringList{
                      u"information|提示|联网测量前必须联网检索到本车辆信息，且确保有外廓尺寸检测项目！"_qs});
        EXPECT_EQ(twin.twin().requests().size(), before);
    };

    // A lookup that hangs leaves the form empty and the lookup not ok.
    fault("hang@18R03");
    cycle->QueryVehicleInfo();
    EXPECT_TRUE(form.plateNo.text.isEmpty());
    EXPECT_FALSE(links->lookup().vehicleQueryOk());
    startRefused();

    twin.twin().setFaults({});
    // A record listing only F1 answers the lookup and fills the plate, yet vehicleQueryOk stays
    // false.
    twin.twin().setVehicles(
        {{{"jylsh", kPlatformSerial}, {"hphm", QStringLiteral("鄂B22222")}, {"jyxm", "F1"}}});
    cycle->QueryVehicleInfo();
    EXPECT_EQ(form.plateNo.text, QStringLiteral("鄂B22222"));
    EXPECT_FALSE(links->lookup().vehicleQueryOk());
    startRefused();
}

// A result database that has gone away is told with its notice; the record is kept on the station and
// the platform's reports go out as before.
TEST_F(PlatformCycleTest, AStoppedResultDatabaseIsToldAndTheRecordKept)
{
    useResultDatabase();
    session.commandFile = false;
    cycle->NewMeasurement();
    workflow::MeasureForm& form = cycle->form();
    form.serialNumber.text = QStringLiteral("A1");
    ASSERT_TRUE(cycle->QueryVehicleInfo());
    measureOffline();
    // The server stops after the lookup and the offline pass, so only the save finds the database
    // gone.
    ASSERT_TRUE(server_->stop());
    dialogs.boxes.clear();
    cycle->savedata();
    EXPECT_TRUE(storedLocally(QStringLiteral("A1")));
    ASSERT_FALSE(dialogs.shown().isEmpty());
    // The last dialog is a critical one, and neither the dialogs nor the form's status may show
    // the database password.
    EXPECT_TRUE(dialogs.shown().last().startsWith(u"critical|")) << dialogs.shown().join(u'\n').toStdString();
    EXPECT_FALSE(form.status.isEmpty());
    EXPECT_FALSE(form.status.contains(kPassword));
    EXPECT_FALSE(dialogs.shown().join(u'\n').contains(kPassword));
    ASSERT_TRUE(server_->start());
}

} // namespace
