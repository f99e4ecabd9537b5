#include "pass/VehicleModes.h"

#include <gtest/gtest.h>

namespace {

struct ModeCase
{
    const char* code;
    int mode;
};

TEST(VehicleModesTest, TypeCodesSelectTheStationsModes)
{
    // One code per rule, the rules' order (B15 before the other B codes), and the catch-alls; only
    // the first three characters count.
    const ModeCase cases[] = {
        {"H11", 0}, {"H31", 0}, {"H17", 8}, {"K11", 6},  {"K23", 6},          {"K33", 1},
        {"K31", 2}, {"K41", 2}, {"B18", 5}, {"G36", 5},  {"B15", 15},         {"B14", 4},
        {"G34", 4}, {"B12", 3}, {"G99", 3}, {"Q11", 7},  {"X99", 0},          {"", 0},
        {"H17", 8}, {"H", 0},   {"B", 3},   {"K33x", 1}, {"H17 自卸货车", 8}, {"k33", 0}};
    for (const ModeCase& c : cases)
        EXPECT_EQ(engine::ModeForTypeCode(c.code), c.mode) << c.code;
}

} // namespace
