/*
 * Wraps a QFile opened for appending. append() checks the size before each write and, when needed,
 * renames the file to its ".1" name and opens a fresh one.
 */
#include "drivers/frontsensors/SickDataFile.h"

#include <utility>

namespace pacpus {

SickDataFile::SickDataFile(QString path, qint64 limitBytes) : file_(std::move(path)), limit_(limitBytes) {}

bool SickDataFile::open(QString* error)
{
    if (file_.isOpen())
        return true;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file_.errorString();
        return false;
    }
    return true;
}

bool SickDataFile::rotate(QString* error)
{
    file_.close();
    // Removed first, since QFile::rename fails when the target exists; after a failed rename the
    // file stays closed.
    QFile::remove(previousPath());
    if (!QFile::rename(file_.fileName(), previousPath())) {
        if (error)
            *error = QStringLiteral("cannot rename it to %1").arg(previousPath());
        return false;
    }
    return open(error);
}

bool SickDataFile::append(std::string_view record, QString* error)
{
    if (!file_.isOpen())
        return false;
    const qint64 size = static_cast<qint64>(record.size());
    const qint64 current = file_.size();
    // current > 0 lets a record larger than the limit go into an empty file instead of rotating
    // again.
    if (current > 0 && current + size > limit_ && !rotate(error))
        return false;
    if (file_.write(record.data(), size) != size || !file_.flush()) {
        if (error)
            *error = file_.errorString();
        file_.close();
        return false;
    }
    return true;
}

void SickDataFile::close()
{
    file_.close();
}

} // namespace pacpus
