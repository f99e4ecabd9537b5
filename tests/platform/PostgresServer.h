#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace platformtest {

// Drops and creates the result database's table CarOutside, empty, as the lane's control system has it.
inline const QString kCreateCarOutside = QStringLiteral(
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
    " WriteTime varchar(20));");

// An odbcinst.ini (and an empty odbc.ini) in dir that registers the PostgreSQL ODBC driver as
// "SQL Server".
bool WriteOdbcSetup(const QString& dir);

// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder, run as the postgres
// user on 127.0.0.1 and a free port, its socket in the folder, the superuser "sa" with the given
// password and a database "resultdb". Also an ODBC set-up in the folder that registers the
// PostgreSQL ODBC driver as "SQL Server" (the driver name of the station's connection string); point
// ODBCSYSINI at odbcDir() before the first connection.
class PostgresServer
{
public:
    explicit PostgresServer(const QString& password);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return running_; }
    const QString& error() const { return error_; }
    int port() const { return port_; }
    QString odbcDir() const { return dir_.filePath(QStringLiteral("odbc")); }

    bool start();
    bool stop();

    // Runs SQL with psql in the database "resultdb"; its output (unaligned, tuples only), or a line
    // starting with "psql failed" and its message.
    QString psql(const QString& sql) const;

private:
    QString psqlIn(const QString& database, const QString& sql) const;
    bool run(const QStringList& arguments, QString* output = nullptr) const;

    QTemporaryDir dir_;
    QString password_;
    int port_ = 0;
    bool running_ = false;
    QString error_;
};

// A password the connection string could not carry unquoted.
inline const QString kPostgresPassword = QStringLiteral("pa;s{s}=x");

// A fixture whose suite shares one server, with ODBCSYSINI pointing at its ODBC set-up (ctest runs
// every test in a process of its own, so there each test starts one).
class PostgresTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server_ = std::make_unique<PostgresServer>(kPostgresPassword);
        qputenv("ODBCSYSINI", server_->odbcDir().toLocal8Bit());
    }
    static void TearDownTestSuite() { server_.reset(); }

    // The server runs and `sql` has made the tables the test starts from.
    static void StartFrom(const QString& sql)
    {
        ASSERT_TRUE(server_->running() && server_->error().isEmpty()) << server_->error().toStdString();
        ASSERT_EQ(server_->psql(sql), QString());
    }

    static inline std::unique_ptr<PostgresServer> server_;
};

} // namespace platformtest
