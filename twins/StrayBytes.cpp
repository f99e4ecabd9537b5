#include "twins/StrayBytes.h"

namespace twins {

namespace {

std::uint32_t Next(std::uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

} // namespace

std::string StrayBytes(std::uint32_t& seed, int maxCount, std::string_view never)
{
    const int count = 1 + int(Next(seed) % std::uint32_t(maxCount > 0 ? maxCount : 1));
    std::string bytes;
    // Each draw is one of 256 values and `never` leaves out fewer: the loop ends.
    while (int(bytes.size()) < count) {
        const char c = char(Next(seed));
        if (never.find(c) == std::string_view::npos)
            bytes += c;
    }
    return bytes;
}

} // namespace twins
