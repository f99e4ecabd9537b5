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
class RecordingFile
{
public:
    RecordingFile() = default;
    ~RecordingFile() { close(); }
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Closes a recording still open, then creates `path` (truncating it) and writes `head`. A file
    // that cannot be created is logged and leaves the recording closed: its lines are skipped.
    bool open(const QString& path, std::string_view head);
    bool isOpen() const;
    void append(std::string_view line);
    // True when a recording was open.
    bool close();

private:
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

} // namespace scanners
