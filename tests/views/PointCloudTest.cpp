// The pass as the point view draws it.
#include "views/PointCloud.h"

#include <gtest/gtest.h>

using engine::ProfileList;
using engine::ScanProfile;
using views::BuildPointCloud;
using views::PointCloud;

namespace {

// Builds a profile at a given distance along the pass with the given points; only these two fields
// are set.
ScanProfile profile(int distance, std::vector<engine::ProfilePoint> points)
{
    ScanProfile p;
    p.distance = distance;
    p.points = std::move(points);
    return p;
}

TEST(PointCloudTest, LeftProfilesFirstAroundTheMiddleOfThePass)
{
    // First profile at 20000, last at 11000: the pass stands around 15500.
    const ProfileList left{profile(20000, {{1200, 300}, {1250, 900}}), profile(17000, {{1300, 1500}})};
    const ProfileList right{profile(14000, {{-1250, 400}}), profile(11000, {})};
    const PointCloud cloud = BuildPointCloud(left, right);
    EXPECT_EQ(cloud.profileCount, 4);
    // Each point becomes x, y and its distance minus 15500: 20000 gives 4500, 17000 gives 1500 and
    // 14000 gives -1500. The empty profile at 11000 adds no vertex yet counts toward profileCount.
    EXPECT_EQ(cloud.vertices,
              (std::vector<float>{1200, 300, 4500, 1250, 900, 4500, 1300, 1500, 1500, -1250, 400, -1500}));
}

TEST(PointCloudTest, HalfAMillimetreOfAnOddPassIsKept)
{
    // mid = 10001 + 3 / 2 = 10002.5 in single precision.
    const PointCloud cloud = BuildPointCloud({profile(10004, {{0, 0}})}, {profile(10001, {{0, 0}})});
    // Vertex 2 is the left point's depth, 10004 - 10002.5; vertex 5 is the right one's, 10001 -
    // 10002.5.
    EXPECT_EQ(cloud.vertices[2], 1.5f);
    EXPECT_EQ(cloud.vertices[5], -1.5f);
}

TEST(PointCloudTest, OneSideAlone)
{
    // The middle, (9000 + 5000) / 2 = 7000, puts the profiles at 2000 and -2000, whichever side
    // holds them.
    EXPECT_EQ(BuildPointCloud({}, {profile(9000, {{1, 2}}), profile(5000, {{3, 4}})}).vertices,
              (std::vector<float>{1, 2, 2000, 3, 4, -2000}));
    EXPECT_EQ(BuildPointCloud({profile(9000, {{1, 2}}), profile(5000, {{3, 4}})}, {}).vertices,
              (std::vector<float>{1, 2, 2000, 3, 4, -2000}));
}

TEST(PointCloudTest, FewerThanSixProfilesAreNotDrawn)
{
    ProfileList five(5, profile(1000, {{0, 100}}));
    EXPECT_FALSE(BuildPointCloud(five, {}).drawn());
    // A sixth profile with no points makes the cloud drawn, so the limit counts profiles, not
    // points.
    EXPECT_TRUE(BuildPointCloud(five, {profile(900, {})}).drawn());
    EXPECT_FALSE(BuildPointCloud({}, {}).drawn());
    EXPECT_EQ(BuildPointCloud({}, {}).pointCount(), 0);
}

} // namespace
