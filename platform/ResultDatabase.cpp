/*
 * Reads one CarOutside row by serial number and writes the measured results back into it. Each
 * operation builds a Connection, uses it and tears it down within the single call. The settings
 * source is asked afresh every time: ResultDbConnectionString checks address, database and port
 * and builds the string, and the Connection appends the braced login and the timeouts. A failure
 * at any stage comes back as a ResultDbStatus with a reason, not as an exception. Both statements
 * take every value as a bound positional parameter, so the order of addBindValue calls must match
 * the placeholders.
 */
#include "platform/ResultDatabase.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "platform/Log.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <atomic>
#include <utility>

namespace platform {
namespace {

// Qt's ODBC driver plugin, named when each connection is added.
constexpr char kDriver[] = "QODBC";
// Prefix of each connection name; a serial number is appended per Connection so that objects on
// different threads never share one name in Qt's connection registry.
constexpr char kConnectionName[] = "SQLSERVER2000";

// One placeholder, bound to the serial number; all columns are selected and then found by name, so
// a column the table lacks reads as an empty text instead of failing the query.
const QString kSelect = QStringLiteral("SELECT * FROM CarOutside where jclsh=?;");
// Sixteen placeholders, in this order: three measured sizes, three deviations, three verdicts,
// four axle distances, weight, write time, and last the serial number in the WHERE clause.
// Readflag is set to 1 in the text itself. The values list in writeResults must keep exactly this
// order.
const QString kUpdate = QStringLiteral(
    "update CarOutside set Length =?,Width = ?,Height = ?,LengthBFB = ?,WidthBFB = ?,HeightBFB = ?,"
    "LengthPD = ?,WidthPD = ?,HeightPD = ?,ONETWOR = ?,TWOTHREER = ?,TJREEFOURR = ?,FOURFIVER = ?,"
    "Weight = ?,Readflag = 1,WriteTime = ? where JCLSH=?;");

// The characters that end a key=value pair or open or close a braced value in an ODBC connection
// string. Address and database are refused when they hold one; login values are braced instead.
bool HasSeparator(const QString& text)
{
    return text.contains(u';') || text.contains(u'{') || text.contains(u'}');
}

// A login value; in braces when ";", "=", a brace or outer blanks would otherwise change what the
// string says (drivers that take it literally get plain values as they are).
QString Braced(const QString& value)
{
    // Examples: "abc" stays abc, "a;b" becomes {a;b}, " pw" (leading blank) becomes { pw}, and
    // "x}y" becomes {x}}y}, its brace doubled so it does not close the value early.
    const bool plain = !HasSeparator(value) && !value.contains(u'=') && value.trimmed() == value;
    if (plain)
        return value;
    QString inner = value;
    inner.replace(u'}', QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

QString Verdict(bool pass)
{
    return pass ? QStringLiteral("合格") : QStringLiteral("不合格");
}

// Falls back to a fixed text so that a failed status carries a non-empty reason for the log and
// the caller.
QString ErrorText(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// Adds, opens and finally removes one connection. The driver's objects must be gone before the
// connection is removed, so every query lives inside the callback.
class Connection
{
public:
    // Records the outcome in status_ and error_ instead of throwing; callers check open() before
    // touching database(). added_ is set as soon as the connection is registered, so the
    // destructor also removes a connection that failed to open.
    Connection(const ResultDbSettings& settings, const ResultDbTimeouts& timeouts)
    {
        // Process-wide atomic counter: connections are named "SQLSERVER2000-1", "SQLSERVER2000-2",
        // and so on.
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("%1-%2").arg(QLatin1String(kConnectionName)).arg(++serial);
        QString error;
        const std::optional<QString> target = ResultDbConnectionString(settings, &error);
        if (!target) {
            status_ = ResultDbStatus::Refused;
            error_ = error;
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(kDriver), name_);
        added_ = true;
        // The login goes into the string in braces: the driver would append it unquoted.
        QString full = *target;
        if (!settings.user.isEmpty())
            full += QStringLiteral("UID=") + Braced(settings.user) + u';';
        if (!settings.password.isEmpty())
            full += QStringLiteral("PWD=") + Braced(settings.password) + u';';
        db.setDatabaseName(full);
        // With the default timeouts this reads
        // "SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=30", in seconds.
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                                 .arg(timeouts.login.count())
                                 .arg(timeouts.statement.count()));
        if (!db.open()) {
            status_ = ResultDbStatus::ConnectFailed;
            error_ = ErrorText(db.lastError());
            // Logs the string without the login, so user and password stay out of the log.
            qCWarning(lcResultDb).noquote() << "cannot open" << *target << ":" << error_;
            return;
        }
        status_ = ResultDbStatus::Done;
    }
    ~Connection()
    {
        if (!added_)
            return;
        {
            // The handle is scoped so that it is released before removeDatabase; Qt warns about,
            // and keeps in use, a connection removed while a handle to it still exists.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return status_ == ResultDbStatus::Done; }
    ResultDbStatus status() const { return status_; }
    const QString& error() const { return error_; }
    // Looks up the named connection without opening it again; the handle is only usable while this
    // Connection lives.
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
    bool added_ = false;
    ResultDbStatus status_ = ResultDbStatus::ConnectFailed;
    QString error_;
};

} // namespace

// Read from the INI file at each call, so a changed setting applies to the next read or write.
ResultDbSettings StoredResultDbSettings()
{
    using namespace config::keys;
    return {config::SettingText(resultDb::IP), config::SettingText(resultDb::DBName),
            config::SettingText(resultDb::User), config::SettingText(resultDb::Password),
            config::SettingInt(resultDb::Port)};
}

std::optional<QString> ResultDbConnectionString(const ResultDbSettings& settings, QString* error)
{
    // These are placed unquoted after server= and database=, so they are refused rather than
    // braced.
    if (HasSeparator(settings.address) || HasSeparator(settings.database)) {
        *error = QStringLiteral("远程数据库的地址或名称含有不允许的字符（; { }）");
        return std::nullopt;
    }
    if (settings.port < 0 || settings.port > 65535) {
        *error = QStringLiteral("远程数据库的端口 %1 无效").arg(settings.port);
        return std::nullopt;
    }
    // For example, address "host", database "db" and port 1433 give "Driver={sql
    // server};server=host;database=db;Port=1433;". Port 0 adds no Port entry.
    QString text = QStringLiteral("Driver={sql server};server=") + settings.address +
                   QStringLiteral(";database=") + settings.database + u';';
    if (settings.port > 0)
        text += QStringLiteral("Port=%1;").arg(settings.port);
    return text;
}

QString DeviationPercent(const QString& measured, const QString& standard)
{
    const float m = measured.toFloat();
    const float s = standard.toFloat();
    // toFloat yields 0 for an empty or invalid text. Example: measured "4120", standard "4000"
    // gives (120 / 4000) × 100 = 3, written "3.00". A standard of 0 divides by zero.
    const float percent = (m - s) / s * 100.0f;
    return QString::number(percent, 'f', 2);
}

// The settings are stored as a callable and called on every operation; nothing is cached.
ResultDatabase::ResultDatabase(SettingsSource settings, ResultDbTimeouts timeouts)
    : settings_(std::move(settings)), timeouts_(timeouts)
{
}

bool ResultDatabase::enabled() const
{
    return settings_().enabled();
}

ResultDbRead ResultDatabase::readVehicle(const QString& serialNumber) const
{
    ResultDbRead read;
    // Lives until the function returns. The query below is declared after it and is therefore
    // destroyed first, as Connection requires.
    const Connection connection(settings_(), timeouts_);
    if (!connection.open()) {
        read.status = connection.status();
        read.error = connection.error();
        return read;
    }
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    // The comma operator binds the serial number only after prepare succeeded and then executes. A
    // failure of either step gives QueryFailed with the query's error.
    if (!query.prepare(kSelect) || (query.addBindValue(serialNumber), !query.exec())) {
        read.status = ResultDbStatus::QueryFailed;
        read.error = ErrorText(query.lastError());
        qCWarning(lcResultDb).noquote() << "reading" << serialNumber << "failed:" << read.error;
        return read;
    }
    // Only the first matching row is used; any further rows with the same serial number are
    // ignored.
    if (!query.next()) {
        read.status = ResultDbStatus::NoRow;
        qCInfo(lcResultDb).noquote() << "no row for the serial number" << serialNumber;
        return read;
    }
    const QSqlRecord record = query.record();
    const auto raw = [&](const char* column) {
        const int i = record.indexOf(QLatin1String(column));
        return i < 0 ? QString() : query.value(i).toString();
    };
    const auto text = [&](const char* column) { return raw(column).trimmed(); };
    ResultDbVehicle& v = read.vehicle;
    v.plateNo = text("CPHM");
    v.plateType = text("HMZL");
    // Untrimmed because checkTypeIndex compares it exactly, so surrounding blanks make it count as
    // a new vehicle.
    v.isNewCar = raw("IsNewCar");
    v.vehicleType = text("CLLX");
    v.vin = text("FDJH");
    v.owner = text("CZDW");
    v.checkNo = text("JCCS");
    v.length = text("CCLength");
    v.width = text("CCWidth");
    v.height = text("CCHeight");
    v.kerbMass = text("CCWeight");
    v.cargoboxLength = text("HXCCLength");
    // Column names must match the table exactly; a name the record lacks gives an empty text, not
    // an error.
    v.cargoboxWidth = text("HXCCWdith");
    v.cargoboxHeight = text("HXCCHeight");
    v.axisDis1 = text("ONETWO");
    v.axisDis2 = text("TWOTHREE");
    v.axisDis3 = text("TJREEFOUR");
    v.axisDis4 = text("FOURFIVE");
    read.status = ResultDbStatus::Done;
    return read;
}

ResultDbWrite ResultDatabase::writeResults(const ResultDbRecord& r) const
{
    ResultDbWrite write;
    const Connection connection(settings_(), timeouts_);
    if (!connection.open()) {
        write.status = connection.status();
        write.error = connection.error();
        return write;
    }
    // Declared after the connection so that it is destroyed first.
    QSqlQuery query(connection.database());
    const QVariantList values = {
        r.measuredLength,
        r.measuredWidth,
        r.measuredHeight,
        DeviationPercent(r.measuredLength, r.standardLength),
        DeviationPercent(r.measuredWidth, r.standardWidth),
        DeviationPercent(r.measuredHeight, r.standardHeight),
        Verdict(r.lengthPass),
        Verdict(r.widthPass),
        Verdict(r.heightPass),
        r.measuredAxisDis1,
        r.measuredAxisDis2,
        r.measuredAxisDis3,
        r.measuredAxisDis4,
        r.measuredKerbMass,
        r.saveTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
        r.serialNumber,
    };
    bool ok = query.prepare(kUpdate);
    if (ok) {
        // An empty field is written as an empty text, as the form shows it, not as NULL.
        for (const QVariant& value : values)
            query.addBindValue(value.toString().isEmpty() ? QStringLiteral("") : value.toString());
        ok = query.exec();
    }
    if (!ok) {
        write.status = ResultDbStatus::QueryFailed;
        write.error = ErrorText(query.lastError());
        qCWarning(lcResultDb).noquote() << "writing" << r.serialNumber << "failed:" << write.error;
        return write;
    }
    // Zero rows means no row has the serial number. A driver that cannot tell reports −1, which
    // also lands here as NoRow.
    if (query.numRowsAffected() < 1) {
        write.status = ResultDbStatus::NoRow;
        qCWarning(lcResultDb).noquote() << "no row for the serial number" << r.serialNumber << "was updated";
        return write;
    }
    write.status = ResultDbStatus::Done;
    return write;
}

} // namespace platform
