#include "pass/BackgroundFile.h"

#include "pass/BeamTables.h"
#include "pass/RecordFormat.h"
#include "pass/TextFields.h"
#include "pass/Truncate.h"

#include <algorithm>
#include <cmath>

namespace engine {

QString BackgroundFilePath(bool isLeft)
{
    return QString::asprintf("Background/%s.bkg", isLeft ? "Left" : "Right");
}

int GeometryBackgroundSplit(int x, int y, int startBeam)
{
    return TruncToInt(std::atan(double(x) / y) * 159.155) - startBeam + 265;
}

std::vector<int> GeometryBackground(int x, int y, int startBeam, int count, int rotation)
{
    const auto& sine = BeamSin();
    const auto& cosine = BeamCos();
    const int split = GeometryBackgroundSplit(x, y, startBeam);
    std::vector<int> background(size_t(std::max(count, 0)), 0);
    for (int i = 0; i < count; ++i) {
        const int k = startBeam + i + rotation;
        if (!IsBeamIndex(k))
            continue;
        // Wide, so that a beam parallel to the floor or the boundary (a zero table entry) cannot
        // overflow the negation; such a beam never ends and reads the farthest range a file holds.
        const long long value =
            i < split ? (long long)TruncToInt(y / sine[k]) : -(long long)TruncToInt(x / cosine[k]);
        background[size_t(i)] = int(std::clamp<long long>(value, -kRecordNumberLimit, kRecordNumberLimit));
    }
    return background;
}

std::string BackgroundFileText(int startBeam, int endBeam, const std::vector<int>& values)
{
    std::string text;
    AppendInt(text, startBeam);
    text += '\t';
    AppendInt(text, endBeam);
    text += kLineEnd;
    text += BackgroundLine(values.data(), int(values.size()));
    return text;
}

std::optional<BackgroundFile> ParseBackgroundFile(std::string_view text)
{
    LineReader lines(text);
    std::string_view line;
    if (!lines.Next(line))
        return std::nullopt;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return std::nullopt;
    BackgroundFile file;
    // Both beams are read as decimal numbers and truncated.
    file.startBeam = TruncToInt(ParseDouble(line.substr(0, tab)));
    file.endBeam = TruncToInt(ParseDouble(line.substr(tab + 1)));
    const long long count = (long long)file.endBeam - file.startBeam;
    if (count <= 0 || count > kBeamCount)
        return std::nullopt;

    file.values.assign(size_t(count), 0);
    if (lines.Next(line)) {
        std::vector<std::string_view> fields;
        SplitTabs(line, fields);
        // The empty field after the final TAB reads as 0, like the beams the line does not reach.
        const size_t n = std::min(fields.size(), file.values.size());
        for (size_t i = 0; i < n; ++i)
            file.values[i] = ParseRecordInt(fields[i]);
    }
    return file;
}

} // namespace engine
