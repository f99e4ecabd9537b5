#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twins {

// Line noise for the serial twins' faults: 1 to maxCount bytes, none of them in `never`, drawn from a
// generator whose state the caller keeps (the same seed gives the same noise).
std::string StrayBytes(std::uint32_t& seed, int maxCount, std::string_view never);

} // namespace twins
