#include "engine/Kestran.h"
#include "pass/ConsoleOut.h"
#include "support/JpegDecode.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace engine;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

using Decoded = testsupport::DecodedJpeg;

std::optional<Decoded> decode(const QString& path)
{
    return testsupport::DecodeJpeg(path);
}

// Blue points on white come out of the 4:2:0 JPEG dark and bluish; the grey grid stays grey.
bool isVehicle(const std::array<int, 3>& p)
{
    return p[0] < 150 && p[2] > p[0] + 30;
}
bool isGrid(const std::array<int, 3>& p)
{
    return p[0] > 170 && p[0] < 235 && std::abs(p[0] - p[2]) < 25 && std::abs(p[1] - p[2]) < 25;
}
bool isWhite(const std::array<int, 3>& p)
{
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
}

int count(const Decoded& d, bool (*what)(const std::array<int, 3>&))
{
    int n = 0;
    for (int row = 0; row < d.height; ++row)
        for (int column = 0; column < d.width; ++column)
            n += what(d.at(column, row)) ? 1 : 0;
    return n;
}

bool vehicleNear(const Decoded& d, double column, double row, int radius)
{
    for (int r = int(row) - radius; r <= int(row) + radius; ++r)
        for (int c = int(column) - radius; c <= int(column) + radius; ++c)
            if (r >= 0 && r < d.height && c >= 0 && c < d.width && isVehicle(d.at(c, r)))
                return true;
    return false;
}

struct Box
{
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    void add(double column, double row)
    {
        left = std::min(left, column);
        right = std::max(right, column);
        top = std::min(top, row);
        bottom = std::max(bottom, row);
    }
};

Box vehicleBox(const Decoded& d)
{
    Box box;
    for (int row = 0; row < d.height; ++row)
        for (int column = 0; column < d.width; ++column)
            if (isVehicle(d.at(column, row)))
                box.add(column, row);
    return box;
}

// A look-at camera with a 40 degree perspective, the textbook way, to predict where a lane point
// lands in the picture (column, row from the top).
struct Camera
{
    std::array<double, 3> eye, centre, up;

    std::optional<std::array<double, 2>> project(double x, double y, double z) const
    {
        auto sub = [](auto a, auto b) {
            return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        };
        auto dot = [](auto a, auto b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        auto cross = [](auto a, auto b) {
            return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                         a[0] * b[1] - a[1] * b[0]};
        };
        auto unit = [&](auto a) {
            const double n = std::sqrt(dot(a, a));
            return std::array<double, 3>{a[0] / n, a[1] / n, a[2] / n};
        };
        const auto forward = unit(sub(centre, eye));
        const auto side = unit(cross(forward, up));
        const auto upward = cross(side, forward);
        const auto p = sub(std::array<double, 3>{x, y, z}, eye);
        const double depth = dot(p, forward);
        if (depth < 1 || depth > 30000)
            return std::nullopt;
        const double f = 1 / std::tan(20.0 * M_PI / 180);
        const double ndcX = f / 1.333 * dot(p, side) / depth;
        const double ndcY = f * dot(p, upward) / depth;
        return std::array<double, 2>{(ndcX + 1) / 2 * kWidth, kHeight - (ndcY + 1) / 2 * kHeight};
    }
};

Camera sideCamera(double length, double height)
{
    return {{length * 0.45 / 0.364, height, 0}, {0, height / 2, 0}, {0, 1, 0}};
}
Camera topCamera(double length, double height)
{
    return {{0, length * 0.5 / 0.364, 0}, {0, height / 2, 0}, {-1, 0, 0}};
}

// A box truck seen by both side scanners: walls at x = +-1200 mm up to 3000 mm, with a cab at the
// distances 8000 ... 9000 that rises to 3500 mm, so that its front and rear can be told apart.
// Profiles every 60 mm from `first` to `last` (either direction).
ProfileList truckSide(bool left, int first, int last)
{
    ProfileList list;
    const int step = first > last ? -60 : 60;
    for (int d = first; step < 0 ? d >= last : d <= last; d += step) {
        ScanProfile p;
        p.side = left;
        p.distance = d;
        const int top = d >= 8000 ? 3500 : 3000;
        for (int y = 300; y <= top; y += 50)
            p.points.push_back({left ? 1200.0 : -1200.0, double(y)});
        list.push_back(std::move(p));
    }
    return list;
}

class ResultImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(images()));
        kestran.SetWaits(ProcessWaits::None());
        kestran.SetImageDirectory(images());
    }

    QString images() const { return work.file("images"); }
    QString picture(int view) const
    {
        return QDir(images()).filePath(QString::fromStdString(kestran.ImageName()) +
                                       QString("_%1.jpg").arg(view));
    }

    void outline(ProfileList left, ProfileList right)
    {
        kestran.LeftProfiles() = std::move(left);
        kestran.RightProfiles() = std::move(right);
        kestran.ComputeOutline(false);
    }

    testsupport::WorkingDir work;
    Kestran kestran;
};

TEST_F(ResultImages, BothViewsAreBaselineJpegsAtQualityHundred)
{
    outline(truckSide(true, 9000, 3000), truckSide(false, 9000, 3000));
    ASSERT_FALSE(kestran.ImageName().empty());
    EXPECT_EQ(kestran.ImageName().front(), '{');
    for (int view : {1, 2}) {
        const std::optional<Decoded> d = decode(picture(view));
        ASSERT_TRUE(d) << "view " << view;
        EXPECT_EQ(d->width, kWidth);
        EXPECT_EQ(d->height, kHeight);
        EXPECT_EQ(d->components, 3);
        EXPECT_FALSE(d->progressive);
        EXPECT_TRUE(d->qualityHundred);
        EXPECT_GT(count(*d, isVehicle), 1000) << "view " << view;
        EXPECT_GT(count(*d, isGrid), 1000) << "view " << view;
    }
}

// The side view is only drawn from six left profiles on; the top view does not care.
TEST_F(ResultImages, SideViewNeedsMoreThanFiveLeftProfiles)
{
    struct Case
    {
        int leftProfiles;
        bool sideDrawn;
    } cases[] = {{5, false}, {6, true}};
    for (const Case& c : cases) {
        ProfileList left;
        for (int i = 0; i < c.leftProfiles; ++i)
            left.push_back(truckSide(true, 9000 - 1200 * i, 9000 - 1200 * i).front());
        outline(std::move(left), truckSide(false, 9000, 3000));

        const std::optional<Decoded> side = decode(picture(1));
        const std::optional<Decoded> top = decode(picture(2));
        ASSERT_TRUE(side && top) << c.leftProfiles;
        if (c.sideDrawn)
            EXPECT_GT(count(*side, isVehicle), 1000) << c.leftProfiles;
        else
            EXPECT_EQ(count(*side, isWhite), kWidth * kHeight) << c.leftProfiles;
        EXPECT_GT(count(*top, isVehicle), 1000) << c.leftProfiles;
        EXPECT_GT(count(*top, isGrid), 1000) << c.leftProfiles;
    }
}

// The vehicle lands where the camera puts it, centred on the left pass; recorded with rising
// distances (negative length) the side view looks from the other side, so the cab changes ends.
TEST_F(ResultImages, VehicleAppearsWhereTheCameraPutsIt)
{
    struct Case
    {
        const char* name;
        int first, last;
    } cases[] = {{"approaching", 9000, 3000}, {"rising distances", 3000, 9000}};
    for (const Case& c : cases) {
        outline(truckSide(true, c.first, c.last), truckSide(false, c.first, c.last));
        const auto [width, height, length] = kestran.Dimensions();
        ASSERT_EQ(length, float(c.first - c.last)) << c.name;
        ASSERT_EQ(height, 3500.0f) << c.name;
        const double centre = 6000; // halfway between 9000 and 3000

        for (int view : {1, 2}) {
            const Camera camera = view == 1 ? sideCamera(length, height) : topCamera(length, height);
            const std::optional<Decoded> d = decode(picture(view));
            ASSERT_TRUE(d) << c.name << " view " << view;

            Box expected;
            for (const ProfileList* list : {&kestran.LeftProfiles(), &kestran.RightProfiles()})
                for (const ScanProfile& p : *list)
                    for (const ProfilePoint& point : p.points)
                        if (auto at = camera.project(point.x, point.y, p.distance - centre))
                            expected.add(std::clamp((*at)[0], 0.0, kWidth - 1.0),
                                         std::clamp((*at)[1], 0.0, kHeight - 1.0));
            const Box drawn = vehicleBox(*d);
            EXPECT_NEAR(drawn.left, expected.left, 3) << c.name << " view " << view;
            EXPECT_NEAR(drawn.right, expected.right, 3) << c.name << " view " << view;
            EXPECT_NEAR(drawn.top, expected.top, 3) << c.name << " view " << view;
            EXPECT_NEAR(drawn.bottom, expected.bottom, 3) << c.name << " view " << view;

            if (view == 1) {
                // A point at the top of the cab's near wall, and where it would be seen from the
                // wrong side.
                const double nearX = length > 0 ? 1200 : -1200;
                const auto cab = camera.project(nearX, 3450, 8520 - centre);
                const auto mirrored = camera.project(nearX, 3450, centre - 8520);
                ASSERT_TRUE(cab && mirrored);
                EXPECT_TRUE(vehicleNear(*d, (*cab)[0], (*cab)[1], 2)) << c.name;
                EXPECT_FALSE(vehicleNear(*d, (*mirrored)[0], (*mirrored)[1], 2)) << c.name;
                // Sky above the vehicle, road grid below it.
                EXPECT_TRUE(isWhite(d->at(5, 5))) << c.name;
                int gridBelow = 0;
                for (int row = int(drawn.bottom) + 5; row < kHeight; ++row)
                    for (int column = 0; column < kWidth; ++column)
                        gridBelow += isGrid(d->at(column, row)) ? 1 : 0;
                EXPECT_GT(gridBelow, 1000) << c.name;
            }
        }
    }
}

// Passes that give the cameras nothing sensible to look at still leave two pictures. Without left
// profiles the length is -30000: the side view stays blank and the top view looks up from far below
// the road, beyond the far plane, so it is blank too.
TEST_F(ResultImages, DegeneratePassesStillLeaveTwoPictures)
{
    ProfileList flat;
    for (int i = 0; i < 10; ++i) {
        ScanProfile p;
        p.distance = 5000;
        p.points = {{1000, 0}, {-1000, 0}};
        flat.push_back(p);
    }
    struct Case
    {
        const char* name;
        ProfileList left, right;
        bool blank;
    } cases[] = {{"no left profiles", {}, truckSide(false, 9000, 3000), true},
                 {"zero length and height", flat, {}, false}};
    for (const Case& c : cases) {
        outline(c.left, c.right);
        for (int view : {1, 2}) {
            const std::optional<Decoded> d = decode(picture(view));
            ASSERT_TRUE(d) << c.name << " view " << view;
            if (c.blank) {
                EXPECT_EQ(count(*d, isWhite), kWidth * kHeight) << c.name << " view " << view;
            }
        }
    }
}

TEST_F(ResultImages, NothingIsWrittenWithoutAFolder)
{
    struct Case
    {
        const char* name;
        QString folder;
    } cases[] = {{"no folder set", QString()}, {"missing folder", work.file("gone")}};
    for (const Case& c : cases) {
        kestran.SetImageDirectory(c.folder);
        outline(truckSide(true, 9000, 3000), truckSide(false, 9000, 3000));
        EXPECT_FALSE(kestran.ImageName().empty()) << c.name;
        EXPECT_FALSE(kestran.RenderResultImage(true)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(work.file("gone"))) << c.name;
        EXPECT_TRUE(QDir(images()).isEmpty()) << c.name;
        EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList()) << c.name;
    }
}

// Whichever side-scanner thread sees the vehicle leave evaluates the pass, so consecutive passes of
// one engine draw on different threads.
TEST_F(ResultImages, ConsecutivePassesMayDrawOnDifferentThreads)
{
    outline(truckSide(true, 9000, 3000), truckSide(false, 9000, 3000));
    const std::string first = kestran.ImageName();
    std::thread other([this] { outline(truckSide(true, 9000, 3000), truckSide(false, 9000, 3000)); });
    other.join();
    ASSERT_NE(kestran.ImageName(), first);
    for (int view : {1, 2}) {
        const std::optional<Decoded> d = decode(picture(view));
        ASSERT_TRUE(d) << "view " << view;
        EXPECT_GT(count(*d, isVehicle), 1000) << "view " << view;
    }
}

TEST_F(ResultImages, OutlineWaitsAfterEachPicture)
{
    std::vector<int> waits;
    kestran.SetWaits(ProcessWaits{});
    kestran.SetSleeper([&waits](int ms) { waits.push_back(ms); });
    outline(truckSide(true, 9000, 3000), truckSide(false, 9000, 3000));
    EXPECT_EQ(waits, (std::vector<int>{50, 50}));
}

TEST(ResultImageFolder, DefaultsToTheSetting)
{
    testsupport::WorkingDir work;
    EXPECT_EQ(Kestran().ImageDirectory(), "VMTemp");
    work.write("RAR4ezerIdarav.ini", "[Paths]\nImageDirectory=/var/lib/kestran/images\n");
    EXPECT_EQ(Kestran().ImageDirectory(), "/var/lib/kestran/images");
}

// Without an EGL driver the off-screen context cannot be made: the station's text is printed,
// no picture is written, and the pass keeps its image name. Runs in a fresh process, because the
// driver is looked up once per process.
TEST(ResultImageFailure, MissingDriverIsReportedAndThePassGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray previous = qgetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
    qputenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json");
    EXPECT_EXIT(
        {
            SetConsoleSink(
                [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });
            testsupport::WorkingDir work;
            QDir().mkpath("images");
            Kestran kestran;
            kestran.SetWaits(ProcessWaits::None());
            kestran.SetImageDirectory("images");
            kestran.LeftProfiles() = truckSide(true, 9000, 3000);
            kestran.ComputeOutline(false);
            const bool ok = !kestran.ImageName().empty() && QDir("images").isEmpty();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "Could not create memory device context\nCould not create memory device context");
    if (previous.isNull())
        qunsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
    else
        qputenv("__EGL_VENDOR_LIBRARY_FILENAMES", previous);
}

} // namespace
