#include "support/StationFolder.h"

#include "records/LocalDatabase.h"
#include "records/StationFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>

#include <cstdio>

namespace testsupport {
namespace {

// Laying a folder out hashes the seed passwords (seconds), and CTest runs every test in a process of
// its own: the folder is laid out once per build of the test program, in the build tree, and every
// station folder is a copy of it.
struct Template
{
    QString path;
    QString error;

    Template()
    {
        const QFileInfo program(QCoreApplication::applicationFilePath());
        path = QStringLiteral(KESTRAN_BINARY_DIR "/tests/station-template-%1-%2")
                   .arg(program.fileName())
                   .arg(program.lastModified().toMSecsSinceEpoch());
        if (QFileInfo::exists(path + QStringLiteral("/database/database.db")))
            return;
        // Laid out beside its place and renamed: a test running meanwhile sees all of it or nothing.
        QTemporaryDir building(path + QStringLiteral("-XXXXXX"));
        const records::StationFolderResult made = records::CreateStationFolder(building.path());
        if (!made.ok) {
            error = made.error.isEmpty() ? QStringLiteral("no temporary folder") : made.error;
            return;
        }
        if (QDir().rename(building.path(), path))
            building.setAutoRemove(false);
        else if (!QFileInfo::exists(path + QStringLiteral("/database/database.db")))
            error = QStringLiteral("cannot lay out %1").arg(path);
    }
};

const Template& FolderTemplate()
{
    static const Template folder;
    return folder;
}

bool CopyTree(const QString& from, const QString& to, QString& error)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        const bool copied = it.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(source, target);
        if (!copied) {
            error = QStringLiteral("cannot copy %1").arg(source);
            return false;
        }
    }
    return true;
}

} // namespace

StationFolder::StationFolder() : previous_(QDir::currentPath())
{
    if (qEnvironmentVariableIntValue("KESTRAN_KEEP_TEST_DIRS") == 1) {
        dir_.setAutoRemove(false);
        std::printf("station folder kept: %s\n", qPrintable(dir_.path()));
    }
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("user")));
    const Template& folder = FolderTemplate();
    error_ = folder.error;
    if (!ok() || !CopyTree(folder.path, dir_.path(), error_))
        return;
    QDir::setCurrent(station());
}

StationFolder::~StationFolder()
{
    closeDatabase();
    QDir::setCurrent(previous_);
}

bool StationFolder::openDatabase()
{
    return records::openLocalDatabase();
}

void StationFolder::closeDatabase()
{
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

} // namespace testsupport
