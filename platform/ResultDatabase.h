#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The external result database of an inspection-line control system: its table CarOutside holds the
// vehicles to be measured, read before a measurement and updated with the results when the record is
// saved. Reached through the toolkit's ODBC driver with the connection string
//
//   Driver={sql server};server=<IP>;database=<DBName>;[Port=<Port>;]
//
// plus the login ([ResultDB] User and Password). A connection is opened for each read and each write
// and removed again. Values travel as bound parameters, never inside the statement text.
namespace platform {

struct ResultDbSettings
{
    QString address;  // [ResultDB] IP
    QString database; // [ResultDB] DBName
    QString user;     // [ResultDB] User
    QString password; // [ResultDB] Password; never logged
    int port = 0;     // [ResultDB] Port; 0: not given

    // The link is configured: an address longer than 6 characters and a database name.
    bool enabled() const { return address.size() > 6 && !database.isEmpty(); }
};

// The INI file's settings, read now.
ResultDbSettings StoredResultDbSettings();

// The connection string without the login, or nothing (with the reason) when the address or the
// database name holds ";", "{" or "}", which would change what the string says, or the port is
// outside 1 … 65535.
std::optional<QString> ResultDbConnectionString(const ResultDbSettings& settings, QString* error);

// One CarOutside row as the form uses it; every value is the column's text, trimmed (IsNewCar
// untrimmed). A column the table lacks reads as an empty text.
struct ResultDbVehicle
{
    QString plateNo;                                       // CPHM
    QString plateType;                                     // HMZL
    QString isNewCar;                                      // IsNewCar: "否" for a vehicle in use
    QString vehicleType;                                   // CLLX
    QString vin;                                           // FDJH
    QString owner;                                         // CZDW
    QString checkNo;                                       // JCCS
    QString length, width, height;                         // CCLength, CCWidth, CCHeight
    QString kerbMass;                                      // CCWeight
    QString cargoboxLength, cargoboxWidth, cargoboxHeight; // HXCCLength, HXCCWdith, HXCCHeight
    QString axisDis1, axisDis2, axisDis3, axisDis4;        // ONETWO, TWOTHREE, TJREEFOUR, FOURFIVE

    // Item of the check-type selector: 0 vehicle in use, 1 new vehicle.
    int checkTypeIndex() const { return isNewCar == u"否" ? 0 : 1; }
};

enum class ResultDbStatus {
    Done,          // the row was read, or updated
    NoRow,         // no row has that serial number
    Refused,       // the settings were refused before anything was sent (see error)
    ConnectFailed, // the database could not be opened (error: the driver's text)
    QueryFailed,   // the statement failed (error: the driver's text)
};

struct ResultDbRead
{
    ResultDbStatus status = ResultDbStatus::NoRow;
    ResultDbVehicle vehicle; // filled when status is Done
    QString error;
};

// What the save step writes back. Texts as the form shows them.
struct ResultDbRecord
{
    QString serialNumber;
    QString measuredLength, measuredWidth, measuredHeight;
    // The standards, for the deviations (measured − standard) / standard × 100.
    QString standardLength, standardWidth, standardHeight;
    // Verdicts of the judgement, written as "合格" / "不合格".
    bool lengthPass = false, widthPass = false, heightPass = false;
    QString measuredAxisDis1, measuredAxisDis2, measuredAxisDis3, measuredAxisDis4;
    QString measuredKerbMass;
    QDateTime saveTime; // written as "yyyy-MM-dd hh:mm:ss"
};

// The deviation in per cent with two decimals, from texts read as numbers (empty or not a number is
// 0), in float as the judgement computes it; "inf" or "nan" for a standard of 0.
QString DeviationPercent(const QString& measured, const QString& standard);

struct ResultDbWrite
{
    ResultDbStatus status = ResultDbStatus::NoRow;
    QString error;
};

struct ResultDbTimeouts
{
    // Opening the connection (the driver's login timeout).
    std::chrono::seconds login{5};
    // Waiting for the answer to a statement, asked of the driver as its connection timeout (drivers
    // that do not know it ignore it).
    std::chrono::seconds statement{30};
};

// Thread contract: any one thread at a time per object; each operation uses a connection of its own
// that lives only during the call, so that objects on different threads do not share one. A call
// blocks for at most the login timeout while the server does not answer, and then for the statement
// timeout where the driver applies it.
class ResultDatabase
{
public:
    using SettingsSource = std::function<ResultDbSettings()>;

    explicit ResultDatabase(SettingsSource settings = StoredResultDbSettings, ResultDbTimeouts timeouts = {});

    // Whether the link is configured, by the settings as they are now.
    bool enabled() const;
    ResultDbRead readVehicle(const QString& serialNumber) const;
    ResultDbWrite writeResults(const ResultDbRecord& record) const;

private:
    SettingsSource settings_;
    ResultDbTimeouts timeouts_;
};

} // namespace platform
