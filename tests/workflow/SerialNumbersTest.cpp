/*
 * Checks how a serial number is built from the line code, the day and a counter padded to four
 * digits, and how taking a number advances the session's daily counter and hands the next counter
 * to a store callback. When the store fails, this is reported but the number issued does not
 * change.
 */
#include "workflow/SerialNumbers.h"
#include "workflow/Session.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Global, so the test that uses it clears it first.
std::vector<int> stored;
bool Remember(int next)
{
    stored.push_back(next);
    return true;
}
bool Refuse(int)
{
    return false;
}

TEST(SerialNumbers, LineCodeDayAndFourDigitCounter)
{
    const QDate day(2026, 12, 13);
    // The counter is padded to four digits: 1 gives "0001" and 42 gives "0042".
    EXPECT_EQ(workflow::SerialNumber(QStringLiteral("01"), day, 1), QStringLiteral("01202612130001"));
    EXPECT_EQ(workflow::SerialNumber(QStringLiteral("AB"), day, 42), QStringLiteral("AB202612130042"));
    EXPECT_EQ(workflow::SerialNumber(QStringLiteral("01"), day, 9999), QStringLiteral("01202612139999"));
    // A day with more than 9999 measurements keeps every digit rather than repeating numbers.
    EXPECT_EQ(workflow::SerialNumber(QStringLiteral("01"), day, 10000), QStringLiteral("012026121310000"));
}

TEST(SerialNumbers, EachNumberTakenCountsOnAndStoresTheNextCounter)
{
    stored.clear();
    workflow::Session session;
    session.lineCode = QStringLiteral("01");
    const QDate day(2026, 1, 5);
    // From a fresh session the first number ends in 0001, and the store receives 2, the counter
    // for the next number.
    EXPECT_EQ(workflow::TakeSerialNumber(session, day, Remember).serialNumber,
              QStringLiteral("01202601050001"));
    EXPECT_EQ(workflow::TakeSerialNumber(session, day, Remember).serialNumber,
              QStringLiteral("01202601050002"));
    EXPECT_EQ(session.dailyCounter, 3);
    EXPECT_EQ(stored, (std::vector<int>{2, 3}));

    // A store that cannot be written is reported; the number is still the next one.
    const workflow::TakenSerialNumber taken = workflow::TakeSerialNumber(session, day, Refuse);
    // After a refused store the counter still moves on, so this third number ends in 0003.
    EXPECT_EQ(taken.serialNumber, QStringLiteral("01202601050003"));
    EXPECT_FALSE(taken.stored);
}

} // namespace
