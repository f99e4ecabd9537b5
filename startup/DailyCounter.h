#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The daily measurement counter: the last four digits of a serial number (line code, "yyyyMMdd", the
// counter as four digits). The start-up sets it up once; the new-measurement command takes it from the
// session and stores the next value in V1.0/SerialNumber.
namespace startup {

struct DailyCounterPlan
{
    int counter = 1;
    // Write today to V1.0/CurrentDate and the counter to V1.0/SerialNumber.
    bool writeToday = false;
    // Today is earlier than the stored date: the clock was turned back.
    bool clockBehind = false;
};

// A new day (or none stored) starts at 1 and is written; the stored day continues at the stored
// counter; a day earlier than the stored one writes nothing. Whatever the rule gives, the counter is
// above every counter already used today, so that no serial number of today's saved records is taken
// again (a clock turned back, a lost settings store).
DailyCounterPlan PlanDailyCounter(const QDate& today, const QDate& storedDate, int storedCounter,
                                  std::optional<int> highestToday);

// The counter of a serial number of `day`: its last four characters when they are digits preceded by
// the day as "yyyyMMdd"; nothing otherwise.
std::optional<int> CounterOfSerialNumber(const QString& serialNumber, const QDate& day);

// The highest counter among the serial numbers of `day` in MEASURE; nothing when there is none or the
// query fails (logged).
std::optional<int> HighestCounterOn(const QDate& day, const QSqlDatabase& db = QSqlDatabase::database());

// Reads V1.0/CurrentDate and V1.0/SerialNumber, applies the plan (and logs "注册表时间错误" for a clock
// turned back) and returns the counter.
int SetUpDailyCounter(const QDate& today, const QSqlDatabase& db = QSqlDatabase::database());

} // namespace startup
