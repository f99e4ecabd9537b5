/*
 * Lays out a new station folder under DIR. It refuses when the database file already exists,
 * creates DIR/station and makes it the working directory so every relative path resolves against
 * it. It then creates the other folders, adds absent INI keys, writes the report template and
 * creates the database by opening it once. Each step stops at its first failure and leaves in
 * place what earlier steps made.
 */
#include "records/StationFolder.h"

#include "config/IniSettings.h"
#include "config/KeyCatalogue.h"
#include "config/Keys.h"
#include "config/StationPaths.h"
#include "records/LocalDatabase.h"
#include "records/ReportTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

namespace records {
namespace {

// Switches the process-wide working directory for its lifetime and restores the previous one on
// destruction, so every early return of CreateStationFolder restores it too.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString& path) : previous_(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~WorkingDirectory() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

// Keys whose readers disagree are left out: writing one reader's default would change what the
// others do compared with a station that has no INI file.
bool writeIniDefaults(QStringList& keysLeftOut)
{
    for (const QList<const config::KeyEntry*>& readers : config::DistinctKeys()) {
        const config::KeyId& id = readers.front()->id();
        if (id.store != config::Store::Ini)
            continue;
        const QString name = QString::fromLatin1(id.section) + u'/' + QString::fromLatin1(id.name);
        // A disagreeing key is listed even when the INI file already holds it, because this check
        // comes before the stored-value check.
        if (!config::ReadersAgree(readers)) {
            keysLeftOut.append(name);
            continue;
        }
        if (config::StoredSetting(id))
            continue;
        // Stops at the first key that cannot be written; keys written before it stay in the file.
        if (!config::WriteSetting(id, readers.front()->defaultText()))
            return false;
    }
    return true;
}

bool makeFolders(const QStringList& folders, QString& error)
{
    for (const QString& folder : folders) {
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("cannot create the folder %1").arg(QDir(folder).absolutePath());
            return false;
        }
    }
    return true;
}

bool writeTemplate(QString& error)
{
    const QString path = QString::fromLatin1(kReportTemplatePath);
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    const QByteArray text = DefaultReportTemplate();
    // An empty template counts as a failure, and NewOnly makes the open fail if the file appeared
    // after the existence check.
    if (text.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(text) != text.size()) {
        error = QStringLiteral("cannot write the report template %1").arg(QFileInfo(path).absoluteFilePath());
        return false;
    }
    return true;
}

} // namespace

StationFolderResult CreateStationFolder(const QString& dir)
{
    StationFolderResult result;
    const QDir root(dir);
    const QString working = root.absoluteFilePath(QString::fromLatin1(kWorkingSubfolder));
    const QString database = QDir(working).absoluteFilePath(QString::fromLatin1(kLocalDatabasePath));
    // Checked before anything is created, so this refusal leaves DIR untouched.
    if (QFileInfo::exists(database)) {
        result.error =
            QStringLiteral("%1 already exists; nothing was changed").arg(QDir::cleanPath(database));
        return result;
    }
    if (!makeFolders({working}, result.error))
        return result;

    // Declared only once DIR/station exists; from here "../database" resolves to DIR/database and
    // the settings' folder texts resolve under DIR/station.
    const WorkingDirectory inStation(working);
    QStringList folders = {QStringLiteral("../database"),
                           QStringLiteral("../html"),
                           QStringLiteral("Background"),
                           config::SettingText(config::keys::paths::ImageDirectory),
                           config::SettingText(config::keys::paths::PictureArchive),
                           config::SettingText(config::keys::user::CommandNetFilePath)};
    for (int mode : kMeasurementModes)
        folders.append(QStringLiteral("Datas/%1").arg(mode));
    if (!makeFolders(folders, result.error))
        return result;
    if (!writeIniDefaults(result.keysLeftOut)) {
        result.error = QStringLiteral("cannot write %1").arg(QFileInfo(config::IniPath()).absoluteFilePath());
        return result;
    }
    if (!writeTemplate(result.error))
        return result;

    OpenFailure failure;
    const bool opened = openLocalDatabase(&failure);
    // The default connection is closed and removed whether or not the open succeeded, so no
    // connection to the new file stays registered in the process.
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    if (!opened) {
        result.error = failure.title + QStringLiteral(": ") + failure.text;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace records
