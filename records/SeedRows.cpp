/*
 * Creates the tables of a new database and fills them with starting rows: three users, two
 * demonstration measurements and the station row. Every statement goes through run, which prepares
 * on the given connection, binds values in order and logs any failure. CreateSchemaAndSeed
 * collects the results so that every statement is still tried after one fails. measureRow
 * assembles a MEASURE row's 41 values from fixed texts, paths taken from the settings and the
 * record's tail.
 */
#include "records/SeedRows.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "records/Log.h"
#include "records/Passwords.h"
#include "records/Statements.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

namespace records {
namespace {

// A failed prepare still binds the values but skips exec, so the call returns false.
bool run(QSqlDatabase& db, const char* statement, const QVariantList& values = {})
{
    QSqlQuery query(db);
    bool ok = query.prepare(QString::fromUtf8(statement));
    for (const QVariant& value : values)
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok)
        qCWarning(lcRecords) << "database set-up statement failed:" << query.lastError().text();
    return ok;
}

QVariantList user(int id, const char* name, const char* password, const QString& permission)
{
    // Each call draws a new salt, so the same default password gives a different digest in each
    // new database.
    return {QString::number(id), QString::fromUtf8(name), PasswordDigest(QString::fromUtf8(password)),
            permission};
}

// A demonstration record; numbers are bound as text like the save step binds them.
struct DemoMeasure
{
    const char* id;
    const char* plate;
    const char* kind;
    const char* vehicleId;
    const char* time;  // "yyyy-MMdd hh:mm"
    const char* stamp; // picture and pass stamp "yyyyMMdd_hhmmss"
    const char* owner;
    bool newVehicle;
    const char* plateType;
    QVariantList tail; // columns 18–27 without the image paths, then 30–40
};

QVariantList measureRow(const DemoMeasure& m)
{
    const QString archive = config::SettingText(config::keys::paths::PictureArchive);
    const QString images = config::SettingText(config::keys::paths::ImageDirectory);
    const QString stamp = QString::fromUtf8(m.stamp);
    // For the first demonstration record this gives "Datas/R20140712_090000$0.rec;", followed by
    // 1.rec and F.rec built the same way.
    const QString pass = QStringLiteral("Datas/R%1$").arg(stamp);
    const QString text[] = {QString::fromUtf8(m.id),
                            QString::fromUtf8(m.plate),
                            QString::fromUtf8(m.kind),
                            QStringLiteral("4500"),
                            QStringLiteral("1700"),
                            QStringLiteral("1524"),
                            QString::fromUtf8(m.vehicleId),
                            QString::fromUtf8(m.time),
                            QStringLiteral("admin"),
                            QString::fromUtf8(m.owner),
                            QStringLiteral("WW"),
                            pass + QStringLiteral("0.rec;") + pass + QStringLiteral("1.rec;") + pass +
                                QStringLiteral("F.rec;"),
                            QStringLiteral("否"),
                            QStringLiteral("4500"),
                            QStringLiteral("1700"),
                            QStringLiteral("1524"),
                            archive + u'/' + stamp + QStringLiteral("$_1.jpg"),
                            archive + u'/' + stamp + QStringLiteral("$_2.jpg")};
    // Order: the 18 texts, then the first 8 tail values, CapImg3, CapImg4, the new-vehicle flag
    // and the plate kind, then the remaining 11 tail values, 41 in all.
    QVariantList row(std::begin(text), std::end(text));
    row += m.tail.mid(0, 8); // side boards and cargo box
    row << images + QStringLiteral("/111.jpg") << images + QStringLiteral("/222.jpg") << m.newVehicle
        << QString::fromUtf8(m.plateType);
    row += m.tail.mid(8);
    return row;
}

QVariantList texts(std::initializer_list<const char*> values)
{
    QVariantList out;
    for (const char* v : values)
        out.append(v ? QVariant(QString::fromUtf8(v)) : QVariant(QMetaType(QMetaType::QString)));
    return out;
}

} // namespace

bool CreateSchemaAndSeed(QSqlDatabase& db)
{
    const QString administrator = QStringLiteral("管理员");
    const QString ordinary = QStringLiteral("用户");
    bool ok = true;

    // run comes first in each && so that it executes even after an earlier failure. Each table is
    // created before the inserts into it.
    ok = run(db, sql::CreateUsers) && ok;
    ok = run(db, sql::InsertUser, user(1001, "admin", kAdminDefaultPassword, administrator)) && ok;
    ok = run(db, sql::InsertUser, user(1004, "test", kUserDefaultPassword, ordinary)) && ok;
    ok = run(db, sql::InsertUser, user(1005, "testg", kUserDefaultPassword, ordinary)) && ok;
    ok = run(db, sql::CreateCaliParameter) && ok;
    ok = run(db, sql::CreateMeasure) && ok;
    // Side boards and cargo box (standard, measured), then kerb mass, axle distances and count.
    ok = run(db, sql::InsertMeasure,
             measureRow({"WW201405220900", "鄂A 12345", "轿车", "LSVAM4187C2184801", "2014-0712 09:00",
                         "20140712_090000", "张三", true, "01",
                         texts({"0", "0", "0", "0", "0", "0", "0", "0", "1300", "1310", "2700", "2702", "0",
                                "0", "0", "0", "0", "0", "1"})})) &&
         ok;
    // The three null entries at the end of the tail leave the row's last three columns NULL.
    ok = run(db, sql::InsertMeasure,
             measureRow({"WW201411020900", "鄂K 68686", "H21 中型普通货车", "LGAX3A136E1012345",
                         "2014-1102 09:00", "20141102_090000", "XX运输公司", false, "02",
                         texts({"600", "600", "598", "603", "5000", "2300", "5010", "2295", "4500", "4550",
                                "3800", "3805", "1350", "1352", "0", "0", nullptr, nullptr, nullptr})})) &&
         ok;
    ok = run(db, sql::CreateMeasureQb) && ok;
    ok = run(db, sql::CreateSetting) && ok;
    // This is the station row under sql::kSettingRowId, the key StationUnitName looks up.
    ok = run(db, sql::InsertSetting, texts({sql::kSettingRowId, "XX检测站", "01", "201407091010"})) && ok;
    return ok;
}

} // namespace records
