#include "records/LocalDatabase.h"

#include "records/Log.h"
#include "records/RecordQuery.h"
#include "records/SeedRows.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryFile>

namespace records {
namespace {

OpenFailure existingFileFailure()
{
    return {QStringLiteral("Cannot open database"),
            QStringLiteral(
                "Unable to establish a database connection.\nThis example needs SQLite support. Please "
                "read the Qt SQL driver documentation for information how to build it.\n\nClick Cancel "
                "to exit.")};
}

OpenFailure newFileFailure()
{
    return {QStringLiteral("无法打开数据库"),
            QStringLiteral("无法与数据库建立联系，可能是数据库文件被破坏，\n系统尝试修复未成功，请与管理员联"
                           "系。 点击取消按钮退出.")};
}

// Builds the new database in a file of its own beside `path` and gives it its name only when every
// table and row is in: a creation that fails leaves nothing behind that would later be opened as a
// database. The file is its owner's only (it holds the password digests).
bool createDatabaseFile(const QString& path)
{
    QTemporaryFile file(path + QStringLiteral(".new-XXXXXX"));
    if (!file.open()) {
        qCWarning(lcRecords) << "cannot create a database beside" << path << file.errorString();
        return false;
    }
    file.close();
    const QString connection = QStringLiteral("kestran-new-database");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file.fileName());
        if (db.open()) {
            ok = CreateSchemaAndSeed(db);
            db.close();
        } else {
            qCWarning(lcRecords) << "cannot open" << file.fileName() << db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok)
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // rename() refuses to replace a file that appeared meanwhile.
    if (!file.rename(path)) {
        qCWarning(lcRecords) << "cannot name the new database" << path << file.errorString();
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

} // namespace

bool openLocalDatabase(OpenFailure* failure)
{
    const QString path = QString::fromLatin1(kLocalDatabasePath);
    const bool exists = QFileInfo::exists(path);
    if (!exists && !createDatabaseFile(path)) {
        if (failure)
            *failure = newFileFailure();
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    if (!db.open()) {
        qCWarning(lcRecords) << "cannot open" << path << db.lastError().text();
        if (failure)
            *failure = exists ? existingFileFailure() : newFileFailure();
        return false;
    }
    PrepareRecordQueries();
    return true;
}

} // namespace records
