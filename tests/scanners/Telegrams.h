#pragma once

// Scan telegrams and ranges for the scanner tests, in the simulated gate's geometry.
#include "drivers/rod4/ScanTelegram.h"
#include "sim/Lane.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testscans {

// A parsed telegram carrying these ranges.
Leuze::ROD4::ScanTelegram Telegram(const std::vector<std::uint16_t>& ranges, int scanNumber = 1);
// The text between STX and ETX of a polar measurement telegram.
std::string PolarText(const std::vector<std::uint16_t>& ranges, int scanNumber = 1);

// What a side scanner of `side` sees of the empty lane (its background from the detection area).
std::vector<std::uint16_t> EmptySide(const sim::SideScannerSetup& side);
// The same with a horizontal surface `height` mm above the road on window beams [from, to).
std::vector<std::uint16_t> WithRoof(const sim::SideScannerSetup& side, int height, int from, int to,
                                    std::vector<std::uint16_t> ranges);

// The same with an upright surface at lane x (a vehicle's side) on window beams [from, to).
std::vector<std::uint16_t> WithSideWall(const sim::SideScannerSetup& side, int x, int from, int to,
                                        std::vector<std::uint16_t> ranges);

// What the front scanner sees of the empty lane, and with an upright surface `distance` mm ahead on
// window beams [from, to).
std::vector<std::uint16_t> EmptyFront(const sim::FrontScannerSetup& front);
std::vector<std::uint16_t> WithWall(const sim::FrontScannerSetup& front, int distance, int from, int to,
                                    std::vector<std::uint16_t> ranges);

int MarkedBeams(const Leuze::ROD4::ScanTelegram& telegram);

} // namespace testscans
