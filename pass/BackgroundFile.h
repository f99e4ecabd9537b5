#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The side scanners' background files, "Background/Left.bkg" and "Background/Right.bkg" in the
// working directory: line 1 start beam, TAB, end beam; line 2 one background range per beam of the
// window, each followed by a TAB.
namespace engine {

QString BackgroundFilePath(bool isLeft);

struct BackgroundFile
{
    int startBeam = 0;
    int endBeam = 0;
    std::vector<int> values; // endBeam - startBeam entries
};

// Background of an empty lane from its detection area, as the scanners compute it: x is the horizontal
// distance to the lane boundary opposite the scanner, y the vertical distance to the floor. Beams
// before the corner of the area (split = trunc(atan(x / y) * 159.155) - startBeam + 265, the factor
// turning radians into 0.36 degree beam steps) see the floor, the others the boundary. The beam of
// window position i is looked up at startBeam + i + rotation; positions outside the beam tables read 0.
int GeometryBackgroundSplit(int x, int y, int startBeam);
std::vector<int> GeometryBackground(int x, int y, int startBeam, int count, int rotation);

std::string BackgroundFileText(int startBeam, int endBeam, const std::vector<int>& values);

// Reads the two lines. The window is taken as it stands (the caller decides whether it fits the
// scanner); a second line with fewer values than the window has beams leaves the rest 0 (a missing
// final TAB loses nothing), and values beyond the window are ignored. Nothing when line 1 has no TAB
// or its window holds no beam or more beams than a scan has.
std::optional<BackgroundFile> ParseBackgroundFile(std::string_view text);

} // namespace engine
