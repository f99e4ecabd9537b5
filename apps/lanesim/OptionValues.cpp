/*
 * Turns option text into checked values. Each parser copies the view into a std::string so the C
 * conversion functions get a terminated string. The whole text must be consumed and the value must
 * lie within bounds, or the result is an empty optional. SplitFault and ParseEndpoint split at a
 * colon and use PositiveCount for the count and the port.
 */
#include "apps/lanesim/OptionValues.h"

#include <cstdlib>
#include <string>

namespace lanesim {

std::optional<long long> Integer(std::string_view text, long long low, long long high)
{
    const std::string s(text);
    char* end = nullptr;
    const long long value = std::strtoll(s.c_str(), &end, 10);
    // The empty check is needed because strtoll on "" leaves end at the start, which already
    // points at '\0'.
    if (s.empty() || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> Decimal(std::string_view text, double low, double high)
{
    const std::string s(text);
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || !(value >= low && value <= high))
        return std::nullopt;
    return value;
}

std::optional<int> PositiveCount(std::string_view text)
{
    const std::string s(text);
    char* end = nullptr;
    const long value = std::strtol(s.c_str(), &end, 10);
    // The digit-only test rejects the sign and leading whitespace that strtol would accept, such
    // as "+5" or " 5".
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || *end != '\0' || value <= 0 ||
        value > 1000000000)
        return std::nullopt;
    return int(value);
}

std::optional<int> FaultOption::countOr(int otherwise) const
{
    return hasCount() ? PositiveCount(count) : std::optional<int>(otherwise);
}

FaultOption SplitFault(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return {text, {}};
    // "NAME:" has a count, an empty (so bad) one.
    const std::string_view count = text.substr(colon + 1);
    // Putting ":" in place of an empty count makes hasCount() true, and PositiveCount then rejects
    // it.
    return {text.substr(0, colon), count.empty() ? std::string_view(":") : count};
}

std::optional<Endpoint> ParseEndpoint(std::string_view text)
{
    // rfind splits at the last colon, so the address may itself contain colons. A port of 0 fails
    // PositiveCount.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> port = PositiveCount(text.substr(colon + 1));
    if (!port || *port > 65535)
        return std::nullopt;
    return Endpoint{text.substr(0, colon), *port};
}

} // namespace lanesim
