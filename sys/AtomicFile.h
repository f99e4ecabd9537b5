#pragma once

#include <string>
#include <string_view>

namespace sys {

// Replaces the file `path` with `bytes` so that a reader finds the old content or the new, never a
// part of either, even when the machine loses power meanwhile: the bytes go to a new file beside it
// (created with `mode`), which is synced to the disk and renamed over the old one, and the folder is
// synced. False, with the system's reason in `error`, when any step fails; the old file is then
// untouched and no temporary file is left behind.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         unsigned mode = 0644);

} // namespace sys
