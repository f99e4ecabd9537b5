/*
 * Implements the pass recording: each public operation takes mutex_, and open, close and finish
 * share closeLocked so the file is closed under the lock already held. failed_ is set by fail and
 * cleared only by open and finish, so finish reports any fault since the last open.
 */
#include "drivers/scanners/RecordingFile.h"

#include "drivers/scanners/Log.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace scanners {

void RecordingFile::fail(const char* what)
{
    // Only the first fault of a recording is warned about; later ones only keep failed_ set.
    if (!failed_)
        qCWarning(lcScanners).noquote() << "recording" << path_ << ":" << what << "(" << std::strerror(errno)
                                        << "); the pass is incomplete";
    failed_ = true;
}

bool RecordingFile::open(const QString& path, std::string_view head)
{
    std::lock_guard lock(mutex_);
    closeLocked();
    path_ = path;
    failed_ = false;
    // Binary mode: the lines carry their own CR LF. "x": an earlier pass of the same name stays.
    file_ = std::fopen(QFile::encodeName(path).constData(), "wbx");
    if (!file_) {
        fail("cannot create it");
        return false;
    }
    if (std::fwrite(head.data(), 1, head.size(), file_) != head.size()) {
        fail("cannot write its head");
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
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
    if (file_ && std::fwrite(line.data(), 1, line.size(), file_) != line.size())
        fail("cannot write a line");
}

bool RecordingFile::closeLocked()
{
    if (!file_)
        return false;
    if (std::fclose(file_) != 0)
        fail("cannot close it");
    // The handle is dropped even when fclose fails, since the stream is unusable afterwards; the
    // fault stays in failed_ for finish.
    file_ = nullptr;
    return true;
}

bool RecordingFile::close()
{
    std::lock_guard lock(mutex_);
    return closeLocked();
}

bool RecordingFile::finish()
{
    std::lock_guard lock(mutex_);
    closeLocked();
    const bool sound = !failed_;
    failed_ = false;
    return sound;
}

} // namespace scanners
