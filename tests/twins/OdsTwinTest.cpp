// The simulated distance sensor's encoder against readings written by hand, and against the
// reader's parser in round trips.
#include "drivers/serial/OdsReadings.h"
#include "twins/OdsEncoding.h"

#include <gtest/gtest.h>

using namespace twins;

namespace {

TEST(OdsEncoding, ReadingLayout)
{
    EXPECT_EQ(ods::Reading(21345), "21345\r\n");
    EXPECT_EQ(ods::Reading(980), "00980\r\n");
    EXPECT_EQ(ods::Reading(0), "00000\r\n");
    EXPECT_EQ(ods::Reading(-5), "00000\r\n") << "clamped";
    EXPECT_EQ(ods::Reading(123456), "99999\r\n") << "clamped";
}

TEST(OdsEncoding, ReadingsRoundTripThroughTheReadersParser)
{
    serial::OdsReadings readings;
    readings.Take("\r\n", 0);
    for (int mm = 0; mm <= 99999; mm += 7) {
        ASSERT_TRUE(readings.Take(ods::Reading(mm), mm * 0.001)) << mm;
        ASSERT_EQ(readings.distance(), mm);
    }
    EXPECT_EQ(readings.extrapolated(), 0);
}

} // namespace
