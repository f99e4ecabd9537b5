/*
 * Compares measured with standard values into Verdicts: the outline dimensions always, and kerb
 * mass, side boards and cargo box only when their switches are on. Outline verdicts use 1/0, while
 * the optional groups use kPass/kFail and keep kNotJudged when unjudged. The helpers share
 * Deviate's float difference and percentage.
 */
#include "workflow/Judgement.h"

#include <cmath>

namespace workflow {
namespace {

// d = M - S and p = d / S * 100, in float as the station computes them.
struct Deviation
{
    float d;
    float p;
};

Deviation Deviate(const Compared& c)
{
    const float d = c.measured - c.standard;
    return {d, d / c.standard * 100.0f};
}

// Pass (1) or fail (0) of one outline dimension.
int OutlineVerdict(const Compared& c, bool newVehicle)
{
    const Deviation v = Deviate(c);
    // A dimension fails only when both limits are exceeded. A new vehicle with S 10000 and M 10060
    // has d 60 > 50 but p 0.6 ≤ 1, so it passes.
    const bool fail = newVehicle ? std::fabs(v.p) > 1.0f && std::fabs(v.d) > 50.0f
                                 : std::fabs(v.p) > 2.0f && std::fabs(v.d) > 100.0f;
    return fail ? 0 : 1;
}

int KerbMassVerdict(const Compared& c)
{
    // The relative gap to the standard may be at most 5 %.
    const float r = std::fabs(c.standard - c.measured) / c.standard;
    return r <= 0.05f ? kPass : kFail;
}

int SideBoardVerdict(const Compared& left, const Compared& right, bool newVehicle)
{
    const float t = newVehicle ? 1.0f : 2.0f;
    const Deviation l = Deviate(left);
    const Deviation r = Deviate(right);
    // Each board passes within either the percentage or 50 mm; the millimetre limit is 50 for both
    // new and in-use vehicles.
    if (!(std::fabs(l.p) <= t || std::fabs(l.d) <= 50.0f))
        return kFail;
    if (std::fabs(r.p) <= t)
        return kPass;
    return std::fabs(r.d) > 50.0f ? kFail : kPass;
}

bool CargoQuantityPasses(const Compared& c, bool newVehicle)
{
    const float t = newVehicle ? 1.0f : 2.0f;
    const float mm = newVehicle ? 50.0f : 100.0f;
    const Deviation v = Deviate(c);
    // An in-use vehicle allows 2 % or 100 mm, whichever is more lenient for the case.
    return std::fabs(v.p) <= t || std::fabs(v.d) <= mm;
}

// Length first; the width only when the length passed, the height only when the width did.
void JudgeCargoBox(const JudgeInput& in, Verdicts& v)
{
    v.cargoLength = CargoQuantityPasses(in.cargoLength, in.newVehicle) ? kPass : kFail;
    if (v.cargoLength == kFail) {
        v.cargoBox = kFail;
        return;
    }
    v.cargoWidth = CargoQuantityPasses(in.cargoWidth, in.newVehicle) ? kPass : kFail;
    if (v.cargoWidth == kFail) {
        v.cargoBox = kFail;
        return;
    }
    if (in.cargoHeightMeasured) {
        v.cargoHeight = CargoQuantityPasses(in.cargoHeight, in.newVehicle) ? kPass : kFail;
        if (v.cargoHeight == kFail) {
            v.cargoBox = kFail;
            return;
        }
    }
    v.cargoBox = kPass;
}

} // namespace

// " 12.5 " reads as 12.5; "abc" and "" read as 0.
float FormNumber(const QString& text)
{
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    return ok ? value : 0.0f;
}

Verdicts Judge(const JudgeInput& in)
{
    Verdicts v;
    v.length = OutlineVerdict(in.length, in.newVehicle);
    v.width = OutlineVerdict(in.width, in.newVehicle);
    v.height = OutlineVerdict(in.height, in.newVehicle);
    // The outline passes only when length, width and height all pass.
    v.outline = v.length && v.width && v.height ? 1 : 0;
    if (in.judgeKerbMass)
        v.kerbMass = KerbMassVerdict(in.kerbMass);
    if (in.judgeSideBoards)
        v.sideBoards = SideBoardVerdict(in.leftBoard, in.rightBoard, in.newVehicle);
    if (in.judgeCargoBox)
        JudgeCargoBox(in, v);
    return v;
}

} // namespace workflow
