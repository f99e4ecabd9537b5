#pragma once

namespace sys {

// Seconds from the station's monotonic high-resolution counter. Only differences are meaningful;
// the origin is fixed for the life of the process.
double Now();

} // namespace sys
