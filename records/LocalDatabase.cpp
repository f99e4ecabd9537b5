#include "records/LocalDatabase.h"

#include "records/Log.h"
#include "records/RecordQuery.h"
#include "records/SeedRows.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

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

} // namespace

bool openLocalDatabase(OpenFailure* failure)
{
    const QString path = QString::fromLatin1(kLocalDatabasePath);
    const bool exists = QFileInfo::exists(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    if (!db.open()) {
        qCWarning(lcRecords) << "cannot open" << path << db.lastError().text();
        if (failure)
            *failure = exists ? existingFileFailure() : newFileFailure();
        return false;
    }
    if (!exists)
        CreateSchemaAndSeed(db);
    PrepareRecordQueries();
    return true;
}

} // namespace records
