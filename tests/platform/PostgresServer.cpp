/*
 * Runs a temporary PostgreSQL server for tests. The constructor prepares dir_ for the postgres
 * user, writes the ODBC driver set-up, initialises a cluster whose superuser is sa with the given
 * password, picks a free loopback port, starts the server and checks that it answers. Server
 * commands run as postgres through runuser, while queries go through psql over TCP with
 * PGPASSWORD. Failures are recorded in error_ instead of being thrown, and the steps after a
 * failure are skipped. The destructor stops the server.
 */
#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

namespace platformtest {
namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
constexpr char kDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

// Returns false if there is no postgres user or the chown fails; changing a file's owner to
// another user needs privilege.
bool GiveToPostgres(const QString& path)
{
    const passwd* user = ::getpwnam("postgres");
    return user && ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}

// Binds port 0 on loopback so the system picks a free port, and reads its number. The port is
// released when probe is destroyed. Returns 0 if the bind fails.
int FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0) ? probe.serverPort() : 0;
}

// True only when the file opened, was truncated and took every byte.
bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

// Registers the PostgreSQL driver under the name "SQL Server", so a connection string naming that
// driver reaches PostgreSQL. odbc.ini is left empty.
bool WriteOdbcSetup(const QString& dir)
{
    const QByteArray odbcinst =
        QByteArray("[SQL Server]\nDescription=PostgreSQL for the result-database tests\n"
                   "Driver=") +
        kDriver + "\n";
    return WriteText(dir + QStringLiteral("/odbcinst.ini"), odbcinst) &&
           WriteText(dir + QStringLiteral("/odbc.ini"), {});
}

PostgresServer::PostgresServer(const QString& password) : password_(password)
{
    const QString data = dir_.filePath(QStringLiteral("data"));
    const QString socket = dir_.filePath(QStringLiteral("socket"));
    const QString pwfile = dir_.filePath(QStringLiteral("pw"));
    // Others keep read and execute so the current user can still reach socket and odbc once
    // ownership moves to postgres.
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    // The checks short-circuit, so the first failure stops the rest. Each subdirectory is created
    // before it is handed to postgres.
    if (!dir_.isValid() || !QDir(dir_.path()).mkpath(QStringLiteral("socket")) ||
        !QDir(dir_.path()).mkpath(QStringLiteral("odbc")) || !WriteText(pwfile, password.toUtf8() + '\n') ||
        !GiveToPostgres(dir_.path()) || !GiveToPostgres(socket) || !GiveToPostgres(pwfile)) {
        error_ = QStringLiteral("cannot prepare %1 for the postgres user").arg(dir_.path());
        return;
    }
    const QByteArray odbcinst =
        QByteArray("[SQL Server]\nDescription=PostgreSQL for the result-database tests\n"
                   "Driver=") +
        kDriver + "\n";
    if (!WriteText(dir_.filePath(QStringLiteral("odbc/odbcinst.ini")), odbcinst) ||
        !WriteText(dir_.filePath(QStringLiteral("odbc/odbc.ini")), {})) {
        error_ = QStringLiteral("cannot write the ODBC set-up");
        return;
    }
    QString output;
    // scram-sha-256 authentication means every psql call must supply the password, which psqlIn
    // does through PGPASSWORD.
    if (!run({kBin + QStringLiteral("initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
              QStringLiteral("sa"), QStringLiteral("--pwfile=") + pwfile, QStringLiteral("-A"),
              QStringLiteral("scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
             &output)) {
        error_ = QStringLiteral("initdb failed: ") + output;
        return;
    }
    // The port is chosen only now, just before start() uses it in the server options.
    port_ = FreePort();
    if (!start())
        return;
    // Anything but exactly "1", including psql's own failure text, becomes the error.
    const QString created = psql(QStringLiteral("select 1"));
    if (created != u"1")
        error_ = created;
}

PostgresServer::~PostgresServer()
{
    stop();
}

bool PostgresServer::start()
{
    // The server listens on loopback at port_ and keeps its socket inside dir_. Turning off fsync
    // and full-page writes speeds up tests. -w makes pg_ctl wait up to 60 s for the server to
    // accept connections.
    const QString options = QStringLiteral("-h 127.0.0.1 -p %1 -k %2 -c fsync=off -c full_page_writes=off")
                                .arg(port_)
                                .arg(dir_.filePath(QStringLiteral("socket")));
    QString output;
    running_ =
        run({kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
             QStringLiteral("-o"), options, QStringLiteral("-l"), dir_.filePath(QStringLiteral("log")),
             QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
            &output);
    if (!running_) {
        error_ = QStringLiteral("pg_ctl start failed: ") + output;
        return false;
    }
    // The database the station's connection string names.
    if (psqlIn(QStringLiteral("postgres"),
               QStringLiteral("select count(*) from pg_database where datname='resultdb'")) == u"0")
        psqlIn(QStringLiteral("postgres"), QStringLiteral("create database resultdb"));
    return true;
}

// Does nothing if the server is not running. If pg_ctl fails, running_ stays true, so a later call
// tries again.
bool PostgresServer::stop()
{
    if (!running_)
        return true;
    running_ =
        !run({kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
              QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    return !running_;
}

QString PostgresServer::psql(const QString& sql) const
{
    return psqlIn(QStringLiteral("resultdb"), sql);
}

// -A gives unaligned output, -t rows only, -q no chatter and -c runs one command; ON_ERROR_STOP
// makes a failing statement exit non-zero. The output is trimmed so a single value compares
// directly, as "1" or "0". On failure or after 30 s, stderr is returned behind "psql failed: ".
// Unlike run, psql runs as the current user.
QString PostgresServer::psqlIn(const QString& database, const QString& sql) const
{
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), password_);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("psql"),
                  {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                   QString::number(port_), QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("-d"),
                   database, QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-Atqc"),
                   sql});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("psql failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Prefixes the arguments with runuser -u postgres --. Merged channels put errors into output too.
// Success needs the process to finish within 120 s, exit normally and return code 0; output may be
// null.
bool PostgresServer::run(const QStringList& arguments, QString* output) const
{
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("runuser"),
                  QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} +
                      arguments);
    const bool finished = process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace platformtest
