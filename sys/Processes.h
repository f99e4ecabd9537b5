#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sys {

// The program names of the running processes (the kernel's short names, at most 15 characters), as a
// process list shows them; nothing when the list cannot be read.
std::optional<std::vector<std::string>> RunningProgramNames();

} // namespace sys
