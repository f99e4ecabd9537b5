// The server time and the clock: only a well-formed time moves the (injected) clock.
#include "platform/ClockSync.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockSync, ServerTimeTexts)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"well-formed", "2024-05-06 07:08:09", true},
        {"leap day", "2024-02-29 23:59:59", true},
        {"empty", "", false},
        {"no leap day", "2023-02-29 12:00:00", false},
        {"month 13", "2024-13-01 12:00:00", false},
        {"hour 24", "2024-05-06 24:00:00", false},
        {"second 60", "2024-05-06 23:59:60", false},
        {"single digits", "2024-5-6 7:08:09", false},
        {"T separator", "2024-05-06T07:08:09", false},
        {"fraction", "2024-05-06 07:08:09.0", false},
        {"trailing blank", "2024-05-06 07:08:09 ", false},
        {"leading blank", " 2024-05-06 07:08:0", false},
        {"sign in a field", "2024-+5-06 07:08:09", false},
        {"letters", "yyyy-MM-dd hh:mm:ss", false},
        {"full-width digits", "２０２４-05-06 07:08:09", false},
    };
    for (const Case& c : cases) {
        // Every case is parsed with 250 ms, which a valid time keeps, so the expected formatted
        // text is the input plus ".250".
        const std::optional<QDateTime> time = platform::ParseServerTime(QString::fromUtf8(c.text), 250);
        EXPECT_EQ(time.has_value(), c.valid) << c.name;
        // The formatted value is checked only when a time was both expected and returned, so a
        // wrong validity is reported just once, by the line above.
        if (time && c.valid) {
            EXPECT_EQ(time->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                      QString::fromUtf8(c.text) + ".250")
                << c.name;
        }
    }
}

TEST(ClockSync, SetsTheClockKeepingItsMilliseconds)
{
    // The fixed clock starts at 456 ms and the server text carries no milliseconds, so setting the
    // clock must keep 456 rather than zero it.
    sys::FixedWallClock clock(QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0, 456)));
    const platform::ClockSetting setting =
        platform::SetClockFromServerTime(QStringLiteral("2024-05-06 07:08:09"), clock);
    EXPECT_TRUE(setting.set) << setting.error.toStdString();
    EXPECT_EQ(clock.setCalls(), 1);
    EXPECT_EQ(clock.now(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 456)));
}

TEST(ClockSync, AMalformedOrEmptyTimeNeverTouchesTheClock)
{
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    // Each text gets a fresh clock, so setCalls and now are checked case by case: an empty,
    // single-digit, HTML or seconds-less text must leave an error, no set call and the start time.
    for (const char* text : {"", "2024-5-6 7:08:09", "<html>", "2024-05-06 07:08"}) {
        sys::FixedWallClock clock(start);
        const platform::ClockSetting setting =
            platform::SetClockFromServerTime(QString::fromLatin1(text), clock);
        EXPECT_FALSE(setting.set) << text;
        EXPECT_FALSE(setting.error.isEmpty()) << text;
        EXPECT_EQ(clock.setCalls(), 0) << text;
        EXPECT_EQ(clock.now(), start) << text;
    }
}

} // namespace
