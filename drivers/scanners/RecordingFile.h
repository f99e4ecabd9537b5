#pragma once

#include <QString>

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace scanners {

// A device's recording of the current pass ("1.rec", "0.rec", "F.rec"). The lines come from the
// device's acquisition thread, opening and closing from whichever thread runs the passage's edges;
// every operation takes the file's own lock. Lines are written as given (the recorded-pass format
// ends them with CR LF) and reach the disk at the latest when the file is closed.
//
// A recording is never written over an existing file. Whatever goes wrong (the file exists or cannot
// be created, a line or the closing cannot be written) is logged once and remembered until finish(),
// which tells the pass that its recording is not complete.
class RecordingFile
{
public:
    RecordingFile() = default;
    ~RecordingFile() { close(); }
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Closes a recording still open, then creates `path`, which must not exist yet, and writes
    // `head`. False when the file cannot be created or the head not written; the recording then
    // stays closed and its lines are skipped.
    bool open(const QString& path, std::string_view head);
    bool isOpen() const;
    void append(std::string_view line);
    // Closes the file; true when one was open.
    bool close();
    // Closes the file and tells whether the recording since the last open() went right: created,
    // every line and the closing written. True when nothing was opened since the last finish().
    bool finish();

private:
    bool closeLocked();
    void fail(const char* what);

    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    QString path_;
    bool failed_ = false;
};

} // namespace scanners
