/*
 * Fills the four angle tables during static initialization by evaluating sin or cos at each
 * index's angle and rounding to a fixed number of decimals.
 */
#include "drivers/frontsensors/SweepTables.h"

#include <cmath>
#include <numbers>

namespace frontsensors {
namespace {

template <int N> std::array<double, N> Table(double degreesPerIndex, double scale, bool sine)
{
    std::array<double, N> table{};
    for (int i = 0; i < N; ++i) {
        // At 1/6 degree per index, i = 6 gives 1 degree.
        const double angle = i * degreesPerIndex * std::numbers::pi / 180.0;
        // Rounding sin(1°) = 0.0174524064 at scale 1e6 gives 0.017452.
        table[i] = std::round((sine ? std::sin(angle) : std::cos(angle)) * scale) / scale;
    }
    return table;
}

} // namespace

const std::array<double, kSickAngles> kSickSin = Table<kSickAngles>(1.0 / 6.0, 1e6, true);
const std::array<double, kSickAngles> kSickCos = Table<kSickAngles>(1.0 / 6.0, 1e6, false);
const std::array<double, kRslAngles> kRslSin = Table<kRslAngles>(0.1, 1e8, true);
const std::array<double, kRslAngles> kRslCos = Table<kRslAngles>(0.1, 1e8, false);

} // namespace frontsensors
