/*
 * Formats one distance reading as five zero-padded millimetre digits, clamped, followed by CR LF.
 */
#include "twins/OdsEncoding.h"

#include <algorithm>
#include <cstdio>

namespace twins::ods {

std::string Reading(int millimetres)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%05d\r\n", std::clamp(millimetres, 0, 99999));
    return std::string(text, size_t(n));
}

} // namespace twins::ods
