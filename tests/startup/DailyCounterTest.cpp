// The daily counter of the start-up: the stored rule, and never a serial number of today's records again.
#include "startup/DailyCounter.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "support/StationFolder.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using startup::PlanDailyCounter;

// A fixed day, so the serials containing 20240506 below belong to today.
const QDate kToday(2024, 5, 6);

TEST(DailyCounterTest, Plan)
{
    struct Case
    {
        const char* name;
        QDate stored;
        int storedCounter;
        std::optional<int> highestToday;
        int counter;
        bool writeToday;
        bool clockBehind;
    };
    // Each row gives the stored date and counter and the highest counter among today's records,
    // then the expected plan. A stored date after today sets clockBehind and writes nothing. The
    // counter becomes at least one past today's highest record, as in "store behind the records":
    // 5 against 12 gives 13.
    const Case cases[] = {
        {"first start", {}, 1, std::nullopt, 1, true, false},
        {"a new day", kToday.addDays(-1), 37, std::nullopt, 1, true, false},
        {"the same day", kToday, 37, std::nullopt, 37, false, false},
        {"clock turned back", kToday.addDays(2), 37, std::nullopt, 1, false, true},
        // Saved records of today count even when the store says otherwise.
        {"clock turned back onto a day with records", kToday.addDays(2), 37, 12, 13, false, true},
        {"lost store, records today", {}, 1, 8, 9, true, false},
        {"store ahead of the records", kToday, 37, 12, 37, false, false},
        {"store behind the records", kToday, 5, 12, 13, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = PlanDailyCounter(kToday, c.stored, c.storedCounter, c.highestToday);
        EXPECT_EQ(plan.counter, c.counter);
        EXPECT_EQ(plan.writeToday, c.writeToday);
        EXPECT_EQ(plan.clockBehind, c.clockBehind);
    }
}

TEST(DailyCounterTest, CounterOfSerialNumber)
{
    struct Case
    {
        const char* serial;
        std::optional<int> counter;
    };
    // A serial counts only if it ends in today's yyyyMMdd followed by exactly four digits; any
    // prefix before the date is allowed.
    const Case cases[] = {
        {"KX202405060001", 1},
        {"01202405060123", 123},          // the seed row's line code is made of digits
        {"202405069999", 9999},           // no line code
        {"KX202405070001", std::nullopt}, // another day
        {"KX20240506001", std::nullopt},  // three digits
        {"KX2024050600a1", std::nullopt},
        {"WW201405220900", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup::CounterOfSerialNumber(QString::fromLatin1(c.serial), kToday), c.counter)
            << c.serial;
}

// Each test gets a station folder with its database open. save adds a MEASURE row with the given
// id, and store writes the stored date and counter settings.
class DailyCounterStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
    }
    static void save(const QString& id)
    {
        QSqlQuery insert;
        insert.prepare("insert into MEASURE (id, carnumber) values (?, 'X')");
        insert.addBindValue(id);
        ASSERT_TRUE(insert.exec());
    }
    static void store(const QDate& date, int counter)
    {
        ASSERT_TRUE(config::WriteSetting(config::keys::user::CurrentDate.id, date));
        ASSERT_TRUE(config::WriteSetting(config::keys::user::SerialNumber.id, QString::number(counter)));
    }

    testsupport::StationFolder folder;
};

TEST_F(DailyCounterStoreTest, HighestCounterAmongTodaysRecords)
{
    // Before anything is saved, the database holds only rows of 2014, so there is no counter for
    // today.
    EXPECT_EQ(startup::HighestCounterOn(kToday), std::nullopt); // only the demonstration rows of 2014
    for (const char* id :
         {"KX202405060003", "KX202405060011", "01202405060007", "KX202405070050", "KX20240506"})
        save(QString::fromLatin1(id));
    // The next day's 0050 and the too-short "KX20240506" are ignored, leaving the largest of 3, 11
    // and 7.
    EXPECT_EQ(startup::HighestCounterOn(kToday), 11);
    // Ends in the day and four characters, but they are no counter.
    save(QStringLiteral("KX20240506009x"));
    EXPECT_EQ(startup::HighestCounterOn(kToday), 11);
}

TEST_F(DailyCounterStoreTest, FirstStartWritesTodayAndOne)
{
    EXPECT_EQ(startup::SetUpDailyCounter(kToday), 1);
    EXPECT_EQ(config::SettingDate(config::keys::user::CurrentDate), kToday);
    EXPECT_EQ(config::SettingInt(config::keys::user::SerialNumber), 1);
}

TEST_F(DailyCounterStoreTest, SameDayContinues)
{
    store(kToday, 4);
    EXPECT_EQ(startup::SetUpDailyCounter(kToday), 4);
}

TEST_F(DailyCounterStoreTest, ClockTurnedBackContinuesAfterTodaysRecordsAndWritesNothing)
{
    store(kToday.addDays(3), 17);
    save(QStringLiteral("KX202405060001"));
    save(QStringLiteral("KX202405060002"));
    // Two records today give 3, while the future stored date and 17 stay untouched.
    EXPECT_EQ(startup::SetUpDailyCounter(kToday), 3);
    EXPECT_EQ(config::SettingDate(config::keys::user::CurrentDate), kToday.addDays(3));
    EXPECT_EQ(config::SettingInt(config::keys::user::SerialNumber), 17);
}

} // namespace
