#pragma once

// A station folder as `kestran-station init` lays it out, in a temporary folder that is the working
// directory while the test runs (the station's own working directory is its "station" subfolder),
// with the local database open and a user settings store of the test's own.
#include "records/LocalDatabase.h"
#include "records/StationFolder.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace workflowtest {

// Laying out a station hashes the seed accounts' passwords, which takes seconds: each test program
// lays one out once and every test starts from a copy.
inline QString StationTemplate()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const records::StationFolderResult result = records::CreateStationFolder(dir.path());
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return result.ok;
    }();
    return made ? dir.path() : QString();
}

inline void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            EXPECT_TRUE(QFile::copy(path, target)) << target.toStdString();
    }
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
