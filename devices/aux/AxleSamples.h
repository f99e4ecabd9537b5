#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

// The axle-distance sensor's samples and what the station makes of them. The sensor sends one letter
// per event of a tyre passing: "B", then "C", then "A"; the station stamps each with the vehicle's
// distance at that moment (the front scanner's reading, falling while the vehicle approaches).
namespace aux {

struct AxleSample
{
    int distance = 0; // mm
    char letter = 'A';

    bool operator==(const AxleSample&) const = default;
};

// One axle: the distance at its "A" sample (its position) and at its "C" sample (the auxiliary one).
struct Axle
{
    int position = 0;
    int auxiliary = 0;

    bool operator==(const Axle&) const = default;
};

// Three consecutive samples "B", "C", "A" whose distances d1, d2, d3 do not rise by more than 99 mm
// (d1 - d2 >= -99, d2 - d3 >= -99) are one axle; the scan goes on after them. Any other sample is
// skipped, so a triple that rises too much is passed over one sample at a time.
std::vector<Axle> FindAxles(std::span<const AxleSample> samples);

// What the window knows at the result besides the samples.
struct AxleContext
{
    QString vehicleType;            // text of the vehicle-type box, "B12 重型厢式半挂车"
    QString startAxle;              // text of the start-axle selector: "2", "2.5", "3", "3.5", "4", "5"
    bool kingpinMeasuring = false;  // V1.0/AxisMeasurePinPos
    int axisDistanceCorrection = 0; // [Calibration] AxisDistance
    int offsetWheelPin = 50;        // V1.0/OffsetWheelPin
    int kingpinPosition = 0;        // the engine's, 0 when no kingpin was found

    // The four settings, read once; the texts and the kingpin position as given.
    static AxleContext FromSettings(const QString& vehicleType, const QString& startAxle,
                                    int kingpinPosition);
};

// The measured axle fields le_AxisDis1_m ... le_AxisDis4_m: a value to show, or nothing where the
// field keeps its text; and a text for the status line when the selector does not fit.
struct AxleFields
{
    std::array<std::optional<int>, 4> values;
    std::optional<QString> status;

    bool operator==(const AxleFields&) const = default;
};

// The evaluation at the result: axles found in the samples; their distances, for tractors ("Q…")
// and trailers ("G…", "B…") counted from the start axle chosen, for trailers with the kingpin
// measured from the kingpin.
AxleFields EvaluateAxles(std::span<const AxleSample> samples, const AxleContext& context);

// The samples as a block of the pass's "F.rec": a line "%", one line per sample (distance, TAB,
// letter), a line "%". Lines end in CR LF like the rest of the file.
QByteArray AxleBlock(std::span<const AxleSample> samples);
// Appends the block to the file (created when missing). False when it cannot be written.
bool AppendAxleBlock(const QString& path, std::span<const AxleSample> samples);

// The samples of the first block in a recorded pass's "F.rec" contents: from the first line that is
// exactly "%" up to the next such line or the end (a block cut short gives what it holds; no "%"
// line gives none). Lines that are no sample (not a whole number, a TAB and one of A, B, C) are
// skipped; CR LF and LF line ends are both read.
std::vector<AxleSample> ParseAxleBlock(QByteArrayView contents);
// The same from a file; none when it cannot be read.
std::vector<AxleSample> ReadAxleBlock(const QString& path);

} // namespace aux
