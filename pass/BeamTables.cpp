#include "pass/BeamTables.h"

#include <cmath>

namespace engine {
namespace {

struct Tables
{
    std::array<double, kBeamCount> sine{};
    std::array<double, kBeamCount> cosine{};

    Tables()
    {
        // The station's tables were made with pi = 3.14159, not the exact value; keep it.
        constexpr double pi = 3.14159;
        for (int i = 0; i < kBeamCount; ++i) {
            const double angle = (-5.04 + 0.36 * i) * pi / 180.0;
            sine[i] = std::round(std::sin(angle) * 100000.0) / 100000.0;
            cosine[i] = std::round(std::cos(angle) * 100000.0) / 100000.0;
        }
    }
};

const Tables& tables()
{
    static const Tables instance;
    return instance;
}

} // namespace

const std::array<double, kBeamCount>& BeamSin()
{
    return tables().sine;
}
const std::array<double, kBeamCount>& BeamCos()
{
    return tables().cosine;
}

} // namespace engine
