#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace testsupport {

// A JPEG file read back with libjpeg, with what its header says about how it was written.
struct DecodedJpeg
{
    int width = 0, height = 0, components = 0;
    bool progressive = true;
    bool qualityHundred = false;    // every quantisation step of both tables is 1
    std::vector<unsigned char> rgb; // top row first

    std::array<int, 3> at(int column, int row) const
    {
        const size_t i = (size_t(row) * size_t(width) + size_t(column)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::optional<DecodedJpeg> DecodeJpeg(const QString& path);

// The text of the first comment (COM) segment before the picture data, if any.
std::optional<QByteArray> JpegComment(const QByteArray& jpeg);

} // namespace testsupport
