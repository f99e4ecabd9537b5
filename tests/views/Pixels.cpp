/*
 * Classifies framebuffer pixels by fixed channel thresholds and finds where the passing ones are.
 * Count tallies them inside a rectangle, and BoundingBox grows a rectangle over them. RowExtent
 * and ColumnExtent run one row or column through a shared scan that keeps the first and last hit.
 */
#include "Pixels.h"

namespace viewtest {

bool IsBlue(QRgb p)
{
    // Blue must exceed twice the green, so the header's (0, 0.2, 1) at 8 bits passes: green 51,
    // blue 255, and 255 > 102.
    return qRed(p) < 32 && qBlue(p) >= 100 && qBlue(p) > 2 * qGreen(p);
}

bool IsRed(QRgb p)
{
    return qRed(p) >= 100 && qGreen(p) < 32 && qBlue(p) < 32;
}

bool IsDarkGreen(QRgb p)
{
    return qRed(p) == 0 && qBlue(p) == 0 && qGreen(p) > 0 && qGreen(p) <= 51;
}

bool IsBlack(QRgb p)
{
    return qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0;
}

int Count(const QImage& image, const PixelTest& test, const QRect& area)
{
    // A null area means the whole image; any other is clipped to it, and an area wholly outside
    // clips to an empty rectangle whose loops never run, giving 0.
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

QRect BoundingBox(const QImage& image, const PixelTest& test)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

namespace {

// The first and last of `count` pixels that pass.
std::pair<int, int> Extent(int count, const std::function<QRgb(int)>& pixelAt, const PixelTest& test)
{
    std::pair<int, int> extent{-1, -1};
    for (int i = 0; i < count; ++i)
        if (test(pixelAt(i))) {
            // Only the first hit sets the start, while every hit moves the end, so (-1, -1)
            // remains when nothing passes.
            if (extent.first < 0)
                extent.first = i;
            extent.second = i;
        }
    return extent;
}

} // namespace

std::pair<int, int> RowExtent(const QImage& image, int y, const PixelTest& test)
{
    return Extent(
        image.width(), [&](int x) { return image.pixel(x, y); }, test);
}

std::pair<int, int> ColumnExtent(const QImage& image, int x, const PixelTest& test)
{
    return Extent(
        image.height(), [&](int y) { return image.pixel(x, y); }, test);
}

} // namespace viewtest
