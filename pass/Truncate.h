#pragma once

#include <climits>

namespace engine {

// Every double-to-int conversion of the measuring code truncates toward zero. A value the int cannot
// hold (a division by a zero table entry, NaN) becomes the smallest int, as the x86 conversion the
// station's arithmetic was made with gives; the continuity tests rely on that to "never limit".
inline int TruncToInt(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace engine
