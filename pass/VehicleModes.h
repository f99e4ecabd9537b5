#pragma once

#include <string_view>

namespace engine {

// The measurement mode a vehicle type code selects (its first three characters decide): trucks 0,
// passenger cars 1 and 2, other trailers 3, flatbed 4, stake 5, buses 6, tractors 7, dump trucks 8,
// container semi-trailers 15; anything not listed is 0.
int ModeForTypeCode(std::string_view code);

} // namespace engine
