/*
 * Maps a vehicle type code to a measurement mode by comparing its first three characters with
 * fixed lists, in a fixed order.
 */
#include "pass/VehicleModes.h"

#include <algorithm>
#include <initializer_list>

namespace engine {
namespace {

bool among(std::string_view code, std::initializer_list<std::string_view> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

int ModeForTypeCode(std::string_view full)
{
    // substr keeps a shorter code whole, so "H1" matches no list and falls to the letter tests; an
    // empty code gives 0.
    const std::string_view code = full.substr(0, 3);
    // First matching rule wins.
    if (among(code, {"H11", "H21", "H31"}))
        return 0;
    if (code == "H17")
        return 8;
    if (among(code, {"K11", "K12", "K13", "K21", "K22", "K23"}))
        return 6;
    if (among(code, {"K32", "K33", "K42", "K43"}))
        return 1;
    if (among(code, {"K31", "K41"}))
        return 2;
    if (among(code, {"B18", "B28", "B36", "G17", "G27", "G36"}))
        return 5;
    if (among(code, {"B15", "B25"}))
        return 15;
    if (among(code, {"B14", "B24", "B34", "G14", "G24", "G34"}))
        return 4;
    // The listed G and B codes return above, so this catches only the rest of those letters.
    if (code.starts_with('G') || code.starts_with('B'))
        return 3;
    if (code.starts_with('Q'))
        return 7;
    return 0;
}

} // namespace engine
