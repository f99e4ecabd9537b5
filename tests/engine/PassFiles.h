#pragma once

// Small builders of recorded-pass files for the engine tests.
#include "pass/RecordFormat.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace testpass {

struct SideFile
{
    bool isLeft = true;
    int start = 265, end = 270, offset = -1708, height = 3200, rotation = 0;
    std::vector<int> background; // empty: 5000 for every beam
    std::string lines;

    // One scan line with the given ranges (each followed by a TAB, as the station writes them).
    SideFile& scan(double time, int distance, const std::vector<std::uint16_t>& ranges, bool lineSide)
    {
        engine::AppendSideScanLine(lines, lineSide, time, distance, ranges.data(), int(ranges.size()));
        return *this;
    }
    SideFile& scan(double time, int distance, const std::vector<std::uint16_t>& ranges)
    {
        return scan(time, distance, ranges, isLeft);
    }
    SideFile& rawLine(const std::string& line)
    {
        lines += line + "\r\n";
        return *this;
    }

    QByteArray bytes() const
    {
        std::vector<int> bg = background;
        if (bg.empty())
            bg.assign(size_t(end - start), 5000);
        const std::string text = engine::SideHeaderLine(isLeft, start, end, offset, height, rotation) +
                                 engine::BackgroundLine(bg.data(), int(bg.size())) + lines;
        return QByteArray::fromStdString(text);
    }
};

// A window of `count` beams that all read `range`.
inline std::vector<std::uint16_t> Ranges(int count, std::uint16_t range)
{
    return std::vector<std::uint16_t>(size_t(count), range);
}

} // namespace testpass
