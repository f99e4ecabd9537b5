#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// Reads from the descriptor until `expected` bytes have come or none came for `quietMs`.
std::string ReadUntil(int fd, size_t expected, int quietMs = 2000);

} // namespace testsupport
