#include "pass/BeamTables.h"

#include <gtest/gtest.h>

using namespace engine;

struct TableValue
{
    const char* name;
    int beam;
    double sine;
    double cosine;
};

class BeamTablesTest : public ::testing::TestWithParam<TableValue>
{
};

// Values the scanners were calibrated with; the 90-degree beam must be exactly (1, 0) because the
// continuity test divides by the cosine.
TEST_P(BeamTablesTest, HoldsTheCalibratedValue)
{
    const TableValue v = GetParam();
    EXPECT_DOUBLE_EQ(BeamSin()[v.beam], v.sine);
    EXPECT_DOUBLE_EQ(BeamCos()[v.beam], v.cosine);
}

INSTANTIATE_TEST_SUITE_P(Beams, BeamTablesTest,
                         ::testing::Values(TableValue{"first", 0, -0.08785, 0.99613},
                                           TableValue{"straight_down", 264, 1.0, 0.0},
                                           TableValue{"zero_angle", 14, 0.0, 1.0},
                                           TableValue{"last", 528, -0.08785, -0.99613}),
                         [](const auto& info) { return std::string(info.param.name); });
