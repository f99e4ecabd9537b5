#include "drivers/scanners/RecordingFile.h"

#include "drivers/scanners/Log.h"

#include <QFile>

namespace scanners {

bool RecordingFile::open(const QString& path, std::string_view head)
{
    std::lock_guard lock(mutex_);
    if (file_)
        std::fclose(file_);
    // Binary mode: the lines carry their own CR LF.
    file_ = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file_) {
        qCWarning(lcScanners).noquote() << "cannot create the recording" << path;
        return false;
    }
    std::fwrite(head.data(), 1, head.size(), file_);
    return true;
}

bool RecordingFile::isOpen() const
{
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

void RecordingFile::append(std::string_view line)
{
    std::lock_guard lock(mutex_);
    if (file_)
        std::fwrite(line.data(), 1, line.size(), file_);
}

bool RecordingFile::close()
{
    std::lock_guard lock(mutex_);
    if (!file_)
        return false;
    std::fclose(file_);
    file_ = nullptr;
    return true;
}

} // namespace scanners
