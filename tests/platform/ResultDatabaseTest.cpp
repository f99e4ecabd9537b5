// The result database over QODBC and unixODBC against a PostgreSQL server of the test's own, its
// driver registered under the name the station's connection string uses; what the station wrote is
// read back with psql.
#include "platform/ResultDatabase.h"
#include "PostgresServer.h"
#include "QtPrinting.h"
#include "TwinThread.h"
#include "config/Gbk.h"
#include "drivers/LogCapture.h"
#include "platform/PlatformClient.h"
#include "platform/PlatformSteps.h"
#include "platform/VehicleLookup.h"
#include "support/TempDir.h"
#include "sys/Clock.h"

#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

// The PostgreSQL ODBC driver keeps a small allocation of its own for the life of the process; it
// is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads the returned text as suppression rules, one per line; matching on the
    // driver's shared object hides only leaks whose stacks run through that library, so a leak in
    // the station's own code still fails the run.
    return "leak:psqlodbcw.so\n";
}

namespace {

using platform::ResultDatabase;
using platform::ResultDbSettings;
using platform::ResultDbStatus;

// A password the connection string could not carry unquoted.
const QString kPassword = QStringLiteral("pa;s{s}=x");

// Run through psql before every test, so each test starts from the same three rows whatever the
// last one altered or dropped. A1 has a trailing blank in the plate and a leading blank in the
// owner, and A2 a leading blank in IsNewCar. The result columns, Length through WriteTime, start
// null and Readflag defaults to 0, which the counts in Write rely on.
const QString kCreateTable = QStringLiteral(
    "drop table if exists CarOutside;"
    "create table CarOutside (jclsh varchar(40) primary key, CPHM varchar(20), HMZL varchar(10), CLLX "
    "varchar(40),"
    " CZDW varchar(80), FDJH varchar(40), IsNewCar varchar(10), JCCS varchar(10), CCLength varchar(10),"
    " CCWidth varchar(10), CCHeight varchar(10), CCWeight varchar(10), HXCCLength varchar(10),"
    " HXCCWdith varchar(10), HXCCHeight varchar(10), ONETWO varchar(10), TWOTHREE varchar(10),"
    " TJREEFOUR varchar(10), FOURFIVE varchar(10), Length varchar(10), Width varchar(10), Height varchar(10),"
    " LengthBFB varchar(10), WidthBFB varchar(10), HeightBFB varchar(10), LengthPD varchar(10),"
    " WidthPD varchar(10), HeightPD varchar(10), ONETWOR varchar(10), TWOTHREER varchar(10),"
    " TJREEFOURR varchar(10), FOURFIVER varchar(10), Weight varchar(10), Readflag int default 0,"
    " WriteTime varchar(20));"
    "insert into CarOutside (jclsh, CPHM, HMZL, CLLX, CZDW, FDJH, IsNewCar, JCCS, CCLength, CCWidth, "
    "CCHeight,"
    " CCWeight, HXCCLength, HXCCWdith, HXCCHeight, ONETWO, TWOTHREE, TJREEFOUR, FOURFIVE) values"
    " ('A1', '鄂A12345 ', '02', 'H11 重型普通货车', ' 湖北运输公司', 'E12345', '否', '1', '9000', '2500',"
    "  '3500', '8000', '6000', '2300', '600', '5000', '1350', '1300', '1250'),"
    " ('A2', '鄂B00001', '01', 'K33 小型轿车', '张三', 'E2', ' 否', '2', '4500', '1800', '1500', '1200', '',"
    "  '', '', '2700', '', '', ''),"
    " ('A3', '鄂C00001', '01', 'K33 小型轿车', '李四', 'E3', '是', '1', '4500', '1800', '1500', '1200', '',"
    "  '', '', '2700', '', '', '');");

// One server is shared by the whole suite while each test rebuilds the table, so a test that drops
// a column or stops the server does not disturb the next one.
class ResultDatabaseTest : public ::testing::Test
{
protected:
    // SetUp checks running() without ever calling start(), so the constructor must bring the
    // server up. ODBCSYSINI is set here, before any test connects, so that unixODBC reads the
    // folder's odbcinst.ini and finds the driver under the station's name.
    static void SetUpTestSuite()
    {
        server_ = std::make_unique<platformtest::PostgresServer>(kPassword);
        qputenv("ODBCSYSINI", server_->odbcDir().toLocal8Bit());
    }
    // Resetting runs the server's destructor after the suite's last test, while the process is
    // still alive.
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override
    {
        // A failed start shows up in every test with the server's own message, and the ASSERT
        // skips the test body instead of letting it run against no server.
        ASSERT_TRUE(server_->running() && server_->error().isEmpty()) << server_->error().toStdString();
        // An empty answer is taken as success; a failure comes back as a line starting with "psql
        // failed", which the assertion then prints.
        ASSERT_EQ(server_->psql(kCreateTable), u"");
    }

    // Loopback address, the database and superuser that PostgresServer creates, the password that
    // needs quoting, and the server's port, which is only known once it has started.
    static ResultDbSettings Settings()
    {
        return {QStringLiteral("127.0.0.1"), QStringLiteral("resultdb"), QStringLiteral("sa"), kPassword,
                server_->port()};
    }
    // The lambda captures a copy of the settings, so every call sees the same values; a test can
    // pass altered settings, as LoginFailures does with a wrong password.
    static ResultDatabase Database(ResultDbSettings settings = Settings())
    {
        return ResultDatabase([settings] { return settings; });
    }

    // Measured against standard, 9012/9000, 2490/2500 and 3605/3500, and the three pass flags give
    // the deviations and verdicts checked in Write. The empty fourth axis distance checks how an
    // absent value is written.
    static platform::ResultDbRecord Record(const QString& serial)
    {
        platform::ResultDbRecord r;
        r.serialNumber = serial;
        r.measuredLength = QStringLiteral("9012");
        r.measuredWidth = QStringLiteral("2490");
        r.measuredHeight = QStringLiteral("3605");
        r.standardLength = QStringLiteral("9000");
        r.standardWidth = QStringLiteral("2500");
        r.standardHeight = QStringLiteral("3500");
        r.lengthPass = true;
        r.widthPass = true;
        r.heightPass = false;
        r.measuredAxisDis1 = QStringLiteral("5003");
        r.measuredAxisDis2 = QStringLiteral("1349");
        r.measuredAxisDis3 = QStringLiteral("1302");
        r.measuredAxisDis4 = QString();
        r.measuredKerbMass = QStringLiteral("8100");
        r.saveTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        return r;
    }

    // Static, so that SetUpTestSuite and TearDownTestSuite alone own the server's life across all
    // tests of the fixture.
    static std::unique_ptr<platformtest::PostgresServer> server_;
};

std::unique_ptr<platformtest::PostgresServer> ResultDatabaseTest::server_;

// Each test starts its own server (ctest runs every test in a process of its own): a few tests with
// several steps each.
TEST_F(ResultDatabaseTest, Read)
{
    // A1 is stored with blanks around the plate and the owner; the expectations below have none,
    // so those fields come back without them.
    const platform::ResultDbRead read = Database().readVehicle(QStringLiteral("A1"));
    ASSERT_EQ(read.status, ResultDbStatus::Done) << read.error.toStdString();
    const platform::ResultDbVehicle& v = read.vehicle;
    // Each pair ties a field to its column: CPHM to plateNo, JCCS to checkNo, CCWeight to
    // kerbMass, the HXCC columns to the cargo box, and ONETWO through FOURFIVE to the four axis
    // distances.
    const std::pair<QString, const char*> expected[] = {
        {v.plateNo, "鄂A12345"},   {v.plateType, "02"},        {v.vehicleType, "H11 重型普通货车"},
        {v.owner, "湖北运输公司"}, {v.vin, "E12345"},          {v.checkNo, "1"},
        {v.length, "9000"},        {v.width, "2500"},          {v.height, "3500"},
        {v.kerbMass, "8000"},      {v.cargoboxLength, "6000"}, {v.cargoboxWidth, "2300"},
        {v.cargoboxHeight, "600"}, {v.axisDis1, "5000"},       {v.axisDis2, "1350"},
        {v.axisDis3, "1300"},      {v.axisDis4, "1250"},
    };
    for (const auto& [value, text] : expected)
        EXPECT_EQ(value, QString::fromUtf8(text));
    // Index 0 follows from A1's IsNewCar being exactly 否.
    EXPECT_EQ(v.checkTypeIndex(), 0);

    // " 否" with a leading blank is not "否": a new vehicle, as is "是".
    EXPECT_EQ(Database().readVehicle(QStringLiteral("A2")).vehicle.checkTypeIndex(), 1);
    EXPECT_EQ(Database().readVehicle(QStringLiteral("A3")).vehicle.checkTypeIndex(), 1);

    // A key with no row gives NoRow, not an error, so callers can tell a missing vehicle from a
    // failed query.
    EXPECT_EQ(Database().readVehicle(QStringLiteral("A9")).status, ResultDbStatus::NoRow);
    // The quotes stay part of the key. No jclsh has that value, so the result is NoRow, whereas
    // splicing the text into the statement would have matched every row.
    EXPECT_EQ(Database().readVehicle(QStringLiteral("A1' OR '1'='1")).status, ResultDbStatus::NoRow);

    // With FOURFIVE gone the read still succeeds. The missing column comes back as empty text,
    // while the columns still present keep their values.
    ASSERT_EQ(server_->psql(QStringLiteral("alter table CarOutside drop column FOURFIVE")), u"");
    const platform::ResultDbRead without = Database().readVehicle(QStringLiteral("A1"));
    ASSERT_EQ(without.status, ResultDbStatus::Done);
    EXPECT_EQ(without.vehicle.axisDis3, u"1300");
    EXPECT_EQ(without.vehicle.axisDis4, u"");
}

TEST_F(ResultDatabaseTest, Write)
{
    // A quote in the serial number is part of the value: no row matches, and the save step says so
    // instead of reporting success.
    EXPECT_EQ(Database().writeResults(Record(QStringLiteral("A1' OR '1'='1"))).status, ResultDbStatus::NoRow);
    // The save step wraps writeResults. NoRow turns into a failed step carrying exactly one notice
    // under the save title.
    const platform::StepOutcome noRow =
        platform::ExportToResultDatabase(Database(), Record(QStringLiteral("A1' OR '1'='1")));
    EXPECT_FALSE(noRow.ok);
    ASSERT_EQ(noRow.notices.size(), 1);
    EXPECT_EQ(noRow.notices[0].title, u"保存数据");
    // Neither call touched a row: every Readflag is still 0 and every Length still null.
    EXPECT_EQ(server_->psql(
                  QStringLiteral("select count(*) from CarOutside where Readflag = 1 or Length is not null")),
              u"0");

    // The real key updates A1.
    const platform::ResultDbWrite write = Database().writeResults(Record(QStringLiteral("A1")));
    ASSERT_EQ(write.status, ResultDbStatus::Done) << write.error.toStdString();
    // Deviations are (measured − standard) / standard × 100: (9012 − 9000) / 9000 gives 0.13, 2490
    // against 2500 gives −0.40, and 3605 against 3500 gives 3.00. concat_ws skips nulls but keeps
    // empty strings, so the two adjacent bars show that FOURFIVER was written as '' rather than
    // left null.
    EXPECT_EQ(
        server_->psql(QStringLiteral(
            "select concat_ws('|', Length, Width, Height, LengthBFB, WidthBFB, HeightBFB, LengthPD, WidthPD,"
            " HeightPD, ONETWOR, TWOTHREER, TJREEFOURR, FOURFIVER, Weight, Readflag, WriteTime)"
            " from CarOutside where jclsh = 'A1'")),
        u"9012|2490|3605|0.13|-0.40|3.00|合格|合格|不合格|5003|1349|1302||8100|1|2024-05-06 07:08:09"_qs);
    // Exactly one row has Readflag 1, so the update was keyed to A1 alone.
    EXPECT_EQ(server_->psql(QStringLiteral("select count(*) from CarOutside where Readflag = 1")), u"1");

    // The statement's own failure is a failure.
    ASSERT_EQ(server_->psql(QStringLiteral("alter table CarOutside drop column Weight")), u"");
    // With Weight dropped the UPDATE itself fails. The step reports a critical notice whose text
    // carries the server's message naming the column, and the count of flagged rows stays at A1's
    // one.
    const platform::StepOutcome failed =
        platform::ExportToResultDatabase(Database(), Record(QStringLiteral("A2")));
    EXPECT_FALSE(failed.ok);
    ASSERT_EQ(failed.notices.size(), 1);
    EXPECT_EQ(failed.notices[0].kind, platform::Notice::Kind::Critical);
    EXPECT_EQ(failed.notices[0].title, u"保存数据");
    EXPECT_TRUE(failed.notices[0].text.contains(u"weight", Qt::CaseInsensitive))
        << failed.notices[0].text.toStdString();
    EXPECT_EQ(server_->psql(QStringLiteral("select count(*) from CarOutside where Readflag = 1")), u"1");
}

TEST_F(ResultDatabaseTest, LoginFailures)
{
    {
        // LogCapture collects everything logged inside this block, so the check can cover the log
        // as well as the returned error.
        testsupport::LogCapture log;
        ResultDbSettings settings = Settings();
        // The wrong password contains both a semicolon and the word checked below; neither the
        // error nor the log may contain any part of it or the real password.
        settings.password = QStringLiteral("wrong;secret");
        const platform::ResultDbRead read = Database(settings).readVehicle(QStringLiteral("A1"));
        EXPECT_EQ(read.status, ResultDbStatus::ConnectFailed);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_FALSE(read.error.contains(u"secret"));
        EXPECT_FALSE(log.text().contains(u"secret")) << log.text().toStdString();
        EXPECT_FALSE(log.text().contains(kPassword));
    }

    // With the server stopped, both the save step and a plain read fail to connect. The server is
    // restarted before the checks, so the ASSERT on the notice count cannot return early with the
    // server still down.
    ASSERT_TRUE(server_->stop());
    const platform::StepOutcome outcome =
        platform::ExportToResultDatabase(Database(), Record(QStringLiteral("A1")));
    const platform::ResultDbRead read = Database().readVehicle(QStringLiteral("A1"));
    ASSERT_TRUE(server_->start()) << server_->error().toStdString();
    EXPECT_EQ(read.status, ResultDbStatus::ConnectFailed);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1);
    // A connection failure uses the connect-failure title, not the save title used for NoRow and
    // statement errors.
    EXPECT_EQ(outcome.notices[0].title, u"无法连接远程数据库，请通知管理员！");
}

// All three sources present: the result database wins, and the other two are not even looked at.
TEST_F(ResultDatabaseTest, LookupTakesTheResultDatabaseFirst)
{
    // The twin knows A1 too, and the command file names A1 with another owner, so the owner that
    // comes back shows which source answered.
    platformtest::TwinThread twin;
    twin.twin().setVehicles({{{"jylsh", "A1"}, {"syr", "platform"}, {"jyxm", "M1"}}});
    const QString url = twin.endpoint();
    platform::PlatformClient client([url] {
        return platform::PlatformEndpoint{url, QStringLiteral("KS01")};
    });
    testsupport::WorkingDir folder;
    folder.write(QStringLiteral("TestCmd.flag"),
                 config::ToGbk(QStringLiteral("[检测信息]\n检验流水号=A1\n车主单位=命令文件\n")));
    const ResultDatabase db = Database();
    const QString path = folder.path();
    // The third argument gives the folder the command file is read from.
    platform::VehicleLookup lookup(client, db, [path] { return path; });
    platform::LookupForm form;
    form.serialNumber = QStringLiteral("A1");
    form.plateNo = QStringLiteral("鄂A12345");
    form.plateType = QStringLiteral("02");

    // The first flag is the command-file mode used in VehicleLookupTest; with a database
    // configured, the database is consulted before the file.
    platform::LookupOutcome o = lookup.QueryVehicleInfo(form, {true, false, false});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.source, platform::LookupSource::ResultDatabase);
    EXPECT_EQ(o.fields.owner, u"湖北运输公司"_qs);
    EXPECT_EQ(o.fields.checkTypeIndex, 0);
    EXPECT_EQ(o.fields.vehicleType, u"H11 重型普通货车"_qs);
    EXPECT_EQ(o.fields.axisDis4, u"1250");
    EXPECT_FALSE(o.fields.serialNumber); // the key stays as typed
    // Left empty: no platform query was made.
    EXPECT_FALSE(o.vehicleQueryOk);

    // A serial number the database does not know: nothing to measure against, and still neither
    // the command file nor the platform.
    form.serialNumber = QStringLiteral("A9");
    o = lookup.QueryVehicleInfo(form, {true, false, false});
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.box);
    EXPECT_FALSE(o.statusText.isEmpty());
    EXPECT_FALSE(o.fields.owner);
    // The twin recorded no request, so NoRow from the database does not fall through to the
    // platform.
    EXPECT_TRUE(twin.twin().requests().isEmpty());

    // The server gone: a box when the operator asked, the status line for the automatic cycle.
    ASSERT_TRUE(server_->stop());
    form.serialNumber = QStringLiteral("A1");
    const platform::LookupOutcome asked = lookup.QueryVehicleInfo(form, {true, false, false});
    // The third flag marks the automatic cycle, which gets status text where the operator gets a
    // box.
    const platform::LookupOutcome automatic = lookup.QueryVehicleInfo(form, {true, false, true});
    ASSERT_TRUE(server_->start()) << server_->error().toStdString();
    EXPECT_FALSE(asked.ok);
    ASSERT_TRUE(asked.box);
    EXPECT_EQ(asked.box->kind, platform::Notice::Kind::Critical);
    EXPECT_EQ(asked.box->title, u"无法连接远程数据库，请通知管理员！"_qs);
    EXPECT_FALSE(automatic.ok);
    EXPECT_FALSE(automatic.box);
    EXPECT_TRUE(automatic.statusText.startsWith(u"无法连接远程数据库"_qs));
    EXPECT_TRUE(twin.twin().requests().isEmpty());
}

// A server that accepts the connection and never says a word: the login gives up on its own.
TEST(ResultDatabaseAlone, SilentServerFailsWithinTheLoginTimeout)
{
    // This test has no PostgresServer, so it writes its own ODBC set-up to register the driver
    // name before connecting.
    QTemporaryDir odbc;
    ASSERT_TRUE(platformtest::WriteOdbcSetup(odbc.path()));
    qputenv("ODBCSYSINI", odbc.path().toLocal8Bit());
    QThread thread;
    // Port 0 lets the system pick a free port, which is read back before the server moves to its
    // own thread, away from this thread that readVehicle blocks. It never answers, so only the
    // login timeout can end the wait.
    QTcpServer* silent = new QTcpServer;
    ASSERT_TRUE(silent->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const int port = silent->serverPort();
    silent->moveToThread(&thread);
    // quit() ends the thread's loop, and the server is then deleted in the thread it belongs to.
    QObject::connect(&thread, &QThread::finished, silent, &QObject::deleteLater);
    thread.start();

    const ResultDbSettings settings{QStringLiteral("127.0.0.1"), QStringLiteral("resultdb"),
                                    QStringLiteral("sa"), QStringLiteral("x"), port};
    // The second argument sets a one-second login timeout. The check allows ten seconds, which
    // tolerates a slow machine but not a wait on the silent peer.
    const ResultDatabase db([settings] { return settings; }, {std::chrono::seconds(1)});
    const double start = sys::Now();
    const platform::ResultDbRead read = db.readVehicle(QStringLiteral("A1"));
    const double took = sys::Now() - start;
    // The thread is stopped before the checks, so the listener goes away whatever they find.
    thread.quit();
    thread.wait();
    EXPECT_EQ(read.status, ResultDbStatus::ConnectFailed);
    // Generous: it gave up by itself instead of waiting for the peer.
    EXPECT_LT(took, 10.0);
}

TEST(ResultDatabaseAlone, ConnectionString)
{
    // Expected text, or nullptr where the builder must refuse the settings.
    struct Case
    {
        const char* name;
        const char* address;
        const char* database;
        int port;
        const char* expected; // nullptr: refused
    };
    // Port 0 leaves Port= out and a nonzero port is appended. A backslash instance name passes
    // through. A semicolon or a brace in any part, or a port above 65535, is refused, since it
    // could end or add a key-value pair. The user and the password never appear in the text.
    const Case cases[] = {
        {"as configured", "192.168.1.10", "jcdb", 0,
         "Driver={sql server};server=192.168.1.10;database=jcdb;"},
        {"with a port", "192.168.1.10", "jcdb", 1433,
         "Driver={sql server};server=192.168.1.10;database=jcdb;Port=1433;"},
        {"instance name", "192.168.1.10\\SQLEXPRESS", "jcdb", 0,
         "Driver={sql server};server=192.168.1.10\\SQLEXPRESS;database=jcdb;"},
        {"semicolon in the address", "192.168.1.10;Trusted_Connection=yes", "jcdb", 0, nullptr},
        {"brace in the database name", "192.168.1.10", "jcdb}", 0, nullptr},
        {"opening brace", "{192.168.1.10", "jcdb", 0, nullptr},
        {"port out of range", "192.168.1.10", "jcdb", 70000, nullptr},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<QString> text = platform::ResultDbConnectionString(
            {QString::fromLatin1(c.address), QString::fromLatin1(c.database), QStringLiteral("sa"),
             QStringLiteral("pw"), c.port},
            &error);
        // A refusal returns no value and fills the error; the test checks both.
        EXPECT_EQ(text.has_value(), c.expected != nullptr) << c.name;
        if (text && c.expected) {
            EXPECT_EQ(*text, QString::fromLatin1(c.expected)) << c.name;
        }
        if (!text) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
    }
}

TEST(ResultDatabaseAlone, RefusedSettingsNeverReachTheDriver)
{
    // A semicolon in the address would add a key. The read reports Refused with a message, a
    // status distinct from ConnectFailed.
    const ResultDbSettings settings{QStringLiteral("127.0.0.1;Port=1"), QStringLiteral("resultdb"),
                                    QStringLiteral("sa"), QStringLiteral("x"), 0};
    const platform::ResultDbRead read = ResultDatabase([settings] { return settings; }).readVehicle(u"A1"_qs);
    EXPECT_EQ(read.status, ResultDbStatus::Refused);
    EXPECT_FALSE(read.error.isEmpty());
}

TEST(ResultDatabaseAlone, EnabledByAddressLengthAndName)
{
    const auto enabled = [](const char* ip, const char* name) {
        // Only the address and the database name are given; user, password and port are left
        // empty.
        return ResultDbSettings{QString::fromLatin1(ip), QString::fromLatin1(name), {}, {}, 0}.enabled();
    };
    // Seven characters of address are enough, six are not, and an empty name disables the database
    // even with a full address.
    EXPECT_TRUE(enabled("1.2.3.4", "db")); // 7 characters
    EXPECT_FALSE(enabled("1.2.3.", "db")); // 6
    EXPECT_FALSE(enabled("1.2.3.4", ""));
}

TEST(ResultDatabaseAlone, Deviations)
{
    struct Case
    {
        const char* measured;
        const char* standard;
        const char* percent;
    };
    // Empty text counts as 0 and results have two decimals. 10120 against 10000 gives 1.20, and
    // 4000.5 against 4000 gives 0.0125, shown as 0.01. An empty measured value gives −100.00, an
    // empty standard divides by zero to inf, and both empty give 0/0, which is nan.
    const Case cases[] = {
        {"9012", "9000", "0.13"},   {"2490", "2500", "-0.40"}, {"10120", "10000", "1.20"},
        {"", "4000", "-100.00"},    {"4000", "", "inf"},       {"", "", "nan"},
        {"4000.5", "4000", "0.01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            platform::DeviationPercent(QString::fromLatin1(c.measured), QString::fromLatin1(c.standard)),
            QString::fromLatin1(c.percent))
            << c.measured << " / " << c.standard;
}

} // namespace
