/*
 * These tests save RGB pictures as JPEG through render::SaveBitmapAsJpeg and decode the result
 * with a test helper. That helper checks the size, the channel count, baseline coding, quality 100
 * and the colour in each half of the picture. The failure tests give a missing folder, too few
 * pixels, an empty picture and a write cut short by a file-size limit. In each case they expect
 * false and no file left at the path.
 */
#include "render/Jpeg.h"
#include "support/JpegDecode.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// Red over blue, so that a picture stored upside down or with swapped channels shows.
render::RgbPicture redOverBlue(int width, int height)
{
    // Pixels are appended row by row, three bytes each. With a height of 48, rows 0 to 23 are red
    // and rows 24 to 47 are blue.
    render::RgbPicture picture;
    picture.width = width;
    picture.height = height;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const bool top = row < height / 2;
            picture.pixels.insert(picture.pixels.end(),
                                  {(unsigned char)(top ? 255 : 0), 0, (unsigned char)(top ? 0 : 255)});
        }
    return picture;
}

// A tolerance of 8 per channel absorbs the small colour error that JPEG compression brings even at
// quality 100.
bool near(const std::array<int, 3>& pixel, const std::array<int, 3>& expected)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(pixel[i] - expected[i]) > 8)
            return false;
    return true;
}

TEST(Jpeg, StoresBaselineRgbAtQualityHundredTopRowFirst)
{
    testsupport::WorkingDir work;
    const QString path = work.file("picture.jpg");
    ASSERT_TRUE(render::SaveBitmapAsJpeg(redOverBlue(64, 48), path.toStdString()));
    const auto d = testsupport::DecodeJpeg(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, 64);
    EXPECT_EQ(d->height, 48);
    EXPECT_EQ(d->components, 3);
    EXPECT_FALSE(d->progressive);
    EXPECT_TRUE(d->qualityHundred);
    // Row 5 lies in the red half and row 40 in the blue half, so a picture stored upside down or
    // with swapped channels fails one of the two checks.
    EXPECT_TRUE(near(d->at(10, 5), {255, 0, 0}));
    EXPECT_TRUE(near(d->at(10, 40), {0, 0, 255}));
}

TEST(Jpeg, FailsWithoutLeavingAFile)
{
    testsupport::WorkingDir work;
    struct Case
    {
        const char* name;
        QString path;
        render::RgbPicture picture;
    } cases[] = {
        {"missing folder", work.file("gone/picture.jpg"), redOverBlue(64, 48)},
        {"pixels do not fill the picture", work.file("short.jpg"),
         [] {
             render::RgbPicture p = redOverBlue(64, 48);
             // 100 bytes fall far short of the 64 * 48 * 3 = 9216 that the stated size needs.
             p.pixels.resize(100);
             return p;
         }()},
        {"empty picture", work.file("empty.jpg"), render::RgbPicture{}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(render::SaveBitmapAsJpeg(c.picture, c.path.toStdString())) << c.name;
        EXPECT_FALSE(QFileInfo::exists(c.path)) << c.name;
    }
    // The missing folder must not be created as a side effect of the failed save.
    EXPECT_FALSE(QFileInfo::exists(work.file("gone")));
}

// A write that fails half way (a full disk, here a file-size limit) reports failure and leaves no
// truncated picture behind.
TEST(Jpeg, AWriteThatFailsHalfWayLeavesNoFile)
{
    testsupport::WorkingDir work;
    const QString path = work.file("big.jpg");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // 1000 bytes is far below what a 256 by 256 picture at quality 100 needs, so the write fails
    // part way.
    small.rlim_cur = 1000;
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it makes
    // the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = render::SaveBitmapAsJpeg(redOverBlue(256, 256), path.toStdString());
    // The limit and the handler are restored before any expectation, so a failed check cannot
    // leave the rest of the test run limited.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
