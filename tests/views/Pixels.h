#pragma once

// Reading the views' framebuffers: colours by their role, and where they are.
#include <QImage>
#include <QRect>

#include <functional>

namespace viewtest {

using PixelTest = std::function<bool(QRgb)>;

// The blue of the scanners' markers and the points (0, 0.2, 1 or 0, 0, 1), also where a point or edge
// covers a pixel only in part and the rest is black or grid.
bool IsBlue(QRgb pixel);
bool IsRed(QRgb pixel);
// The 100 mm grids' dark green (0, 0.2, 0), whole or in part.
bool IsDarkGreen(QRgb pixel);
bool IsBlack(QRgb pixel);

int Count(const QImage& image, const PixelTest& test, const QRect& area = {});
// The smallest rectangle holding every pixel that passes; null when none does.
QRect BoundingBox(const QImage& image, const PixelTest& test);
// The first and last column of the row that pass, or (-1, -1).
std::pair<int, int> RowExtent(const QImage& image, int y, const PixelTest& test);
std::pair<int, int> ColumnExtent(const QImage& image, int x, const PixelTest& test);

} // namespace viewtest
