#pragma once

// Values of lanesim's command-line options that several subcommands take.
#include <optional>
#include <string_view>

namespace lanesim {

// A whole number, or a decimal one, within low ... high.
std::optional<long long> Integer(std::string_view text, long long low, long long high);
std::optional<double> Decimal(std::string_view text, double low, double high);

// A whole positive decimal count up to 10^9.
std::optional<int> PositiveCount(std::string_view text);

// A --fault value "NAME" or "NAME:N".
struct FaultOption
{
    std::string_view name;
    std::string_view count; // empty without ":N"

    bool hasCount() const { return !count.empty(); }
    // N, or `otherwise` without one; nothing when N is not a positive count.
    std::optional<int> countOr(int otherwise) const;
};
FaultOption SplitFault(std::string_view text);

// "ADDR:PORT" (the port 1 ... 65535).
struct Endpoint
{
    std::string_view address;
    int port = 0;
};
std::optional<Endpoint> ParseEndpoint(std::string_view text);

} // namespace lanesim
