#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A station folder as `kestran-station init` lays it out, in a temporary folder, for tests of the
// station program: while it lives the working directory is its "station" folder, the per-user store is
// a file of its own ("user/KestranLane/Kestran.conf") and, once open() succeeded, the local database
// is the default connection. KESTRAN_KEEP_TEST_DIRS=1 keeps the folder and prints its path.
class StationFolder
{
public:
    StationFolder();
    ~StationFolder();
    StationFolder(const StationFolder&) = delete;
    StationFolder& operator=(const StationFolder&) = delete;

    // Whether the folder was laid out; the reason when not.
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    QString root() const { return dir_.path(); }
    QString station() const { return dir_.filePath(QStringLiteral("station")); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }

    // Opens the local database as the start-up does; false when it cannot.
    bool openDatabase();
    // Closes and forgets the default connection (the start-up opens its own).
    static void closeDatabase();

private:
    QTemporaryDir dir_;
    QString previous_;
    QString error_;
};

} // namespace testsupport
