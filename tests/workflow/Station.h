#pragma once

// A station folder as `kestran-station init` lays it out, in a temporary folder that is the working
// directory while the test runs (the station's own working directory is its "station" subfolder),
// with the local database open and a user settings store of the test's own.
#include "config/Gbk.h"
#include "records/LocalDatabase.h"
#include "records/StationFolder.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace workflowtest {

// Laying out a station hashes the seed accounts' passwords, which takes seconds: the station is laid
// out once per build of the test program, kept in the build folder, and every test starts from a
// copy. The program's own time stamp marks which build made it.
inline QString StationTemplate()
{
    static const QString path = [] {
        const QString root = QStringLiteral(KESTRAN_BINARY_DIR "/tests/workflow/station-template");
        QLockFile lock(root + QStringLiteral(".lock"));
        lock.setStaleLockTime(120000);
        EXPECT_TRUE(lock.lock());
        const QFileInfo program(QCoreApplication::applicationFilePath());
        const QByteArray madeBy = program.lastModified().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                                  QByteArray::number(program.size());
        QFile marker(root + QStringLiteral("/made-by"));
        if (marker.open(QIODevice::ReadOnly) && marker.readAll() == madeBy)
            return root;
        marker.close();
        QDir(root).removeRecursively();
        const records::StationFolderResult result = records::CreateStationFolder(root);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_TRUE(marker.open(QIODevice::WriteOnly) && marker.write(madeBy) == madeBy.size());
        return root;
    }();
    return path;
}

inline void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileName() == QLatin1String("made-by"))
            continue;
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            EXPECT_TRUE(QFile::copy(path, target)) << target.toStdString();
    }
}

// A result line of a recorded pass as the save step appends it: the fields joined by tabs, in GBK.
inline QByteArray ResultLineBytes(const QStringList& fields)
{
    return config::ToGbk(fields.join(u'\t') + u'\n');
}

class Station
{
public:
    Station()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.file(QStringLiteral("user")));
        CopyTree(StationTemplate(), root_.path());
        QDir::setCurrent(root_.file(QStringLiteral("station")));
        EXPECT_TRUE(records::openLocalDatabase());
    }
    ~Station()
    {
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    QString root() const { return root_.path(); }
    // A path below the station's working directory.
    QString file(const QString& name) const { return root_.file(QStringLiteral("station/") + name); }

private:
    testsupport::WorkingDir root_;
};

} // namespace workflowtest
