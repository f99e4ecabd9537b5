#pragma once

#include <QString>

// The pass/fail judgement of measured against standard values. Float arithmetic with float
// constants, as the station has always judged: 10500 kg against 10000 kg is exactly 5 % and passes,
// 10100 mm against 10000 mm is exactly 1 %.
namespace workflow {

// Verdict values of the quantities that may go unjudged.
inline constexpr int kNotJudged = 0;
inline constexpr int kPass = 1;
inline constexpr int kFail = 2;

struct Verdicts
{
    // 1 pass, 0 fail.
    int length = 1, width = 1, height = 1, outline = 1;
    // 1 pass, 2 fail, 0 not judged.
    int kerbMass = kNotJudged;
    int sideBoards = kNotJudged;
    int cargoLength = kNotJudged, cargoWidth = kNotJudged, cargoHeight = kNotJudged, cargoBox = kNotJudged;
};

// One compared quantity: standard S and measured M.
struct Compared
{
    float standard = 0;
    float measured = 0;
};

struct JudgeInput
{
    bool newVehicle = false; // "新车检测"; otherwise a vehicle in use
    Compared length, width, height;
    // Each group is judged only when its switch is on.
    bool judgeKerbMass = false; // "启用整备质量测量"
    Compared kerbMass;
    bool judgeSideBoards = false; // "计算货车栏板高度"
    Compared leftBoard, rightBoard;
    bool judgeCargoBox = false; // "计算货车车厢尺寸"
    Compared cargoLength, cargoWidth, cargoHeight;
    // Nothing measures the cargo-box height yet: an empty measured height leaves it unjudged rather
    // than failing every box against 0 mm.
    bool cargoHeightMeasured = false;
};

Verdicts Judge(const JudgeInput& input);

// A form text as the judgement reads it: empty (or not a number) counts as 0.
float FormNumber(const QString& text);

// The check boxes of the settings page that switch the optional groups on.
struct JudgeSwitches
{
    bool kerbMass = false;   // V1.0/MeasureWeight
    bool sideBoards = false; // V1.0/MeasureFender
    bool cargoBox = false;   // V1.0/MeasureCargobox
};

} // namespace workflow
