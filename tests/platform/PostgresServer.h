#pragma once

#include <QString>
#include <QTemporaryDir>

namespace platformtest {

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

} // namespace platformtest
