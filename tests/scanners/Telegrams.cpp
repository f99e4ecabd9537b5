/*
 * Builds scan ranges and telegrams for the scanner tests in the simulated gate's geometry.
 * EmptySide and EmptyFront turn the lane's background into 16-bit ranges. WithRoof, WithSideWall
 * and WithWall take a range vector by value, overwrite the window beams [from, to) with the
 * distance to a flat surface, and return the copy, so their calls can be chained onto an Empty
 * result. Each looks up the engine's sine or cosine table at startBeam + i, so `from` and `to`
 * count from the scanner's first window beam. Telegram and PolarText wrap a range vector as a
 * parsed telegram or as telegram text.
 */
#include "Telegrams.h"

#include "pass/BeamTables.h"
#include "twins/Rod4Encoding.h"

#include <cmath>

namespace testscans {

Leuze::ROD4::ScanTelegram Telegram(const std::vector<std::uint16_t>& ranges, int scanNumber)
{
    Leuze::ROD4::ScanTelegram t;
    t.scanNumber = scanNumber;
    t.block.beamCount = uint16_t(ranges.size());
    t.block.beams.resize(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i)
        t.block.beams[i].range = ranges[i];
    return t;
}

std::string PolarText(const std::vector<std::uint16_t>& ranges, int scanNumber)
{
    const std::string framed = twins::rod4::AsciiPolarTelegram(uint32_t(scanNumber), 0, ranges);
    // Drops the first and last character of the framed telegram, the framing around the text.
    return framed.substr(1, framed.size() - 2);
}

std::vector<std::uint16_t> EmptySide(const sim::SideScannerSetup& side)
{
    const std::vector<int> background = sim::SideBackground(side);
    return std::vector<std::uint16_t>(background.begin(), background.end());
}

std::vector<std::uint16_t> WithRoof(const sim::SideScannerSetup& side, int height, int from, int to,
                                    std::vector<std::uint16_t> ranges)
{
    const auto& sine = engine::BeamSin();
    for (int i = from; i < to; ++i)
        ranges[size_t(i)] = std::uint16_t((side.height - height) / sine[side.startBeam + i]);
    return ranges;
}

std::vector<std::uint16_t> WithSideWall(const sim::SideScannerSetup& side, int x, int from, int to,
                                        std::vector<std::uint16_t> ranges)
{
    // x = s * r * cos(theta) - offset, s = +1 on the left, -1 on the right.
    const auto& cosine = engine::BeamCos();
    const double s = side.isLeft ? 1 : -1;
    for (int i = from; i < to; ++i)
        ranges[size_t(i)] = std::uint16_t((x + side.offset) / (s * cosine[side.startBeam + i]));
    return ranges;
}

std::vector<std::uint16_t> EmptyFront(const sim::FrontScannerSetup& front)
{
    const std::vector<int> background = sim::FrontBackground(front);
    return std::vector<std::uint16_t>(background.begin(), background.end());
}

std::vector<std::uint16_t> WithWall(const sim::FrontScannerSetup& front, int distance, int from, int to,
                                    std::vector<std::uint16_t> ranges)
{
    const auto& cosine = engine::BeamCos();
    for (int i = from; i < to; ++i)
        ranges[size_t(i)] = std::uint16_t(distance / std::fabs(cosine[front.startBeam + i]) + 0.5);
    return ranges;
}

int MarkedBeams(const Leuze::ROD4::ScanTelegram& telegram)
{
    int n = 0;
    for (const auto& b : telegram.block.beams)
        n += b.objectFlag ? 1 : 0;
    return n;
}

} // namespace testscans
