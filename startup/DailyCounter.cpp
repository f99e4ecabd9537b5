/*
 * Works out the counter that forms the last four digits of a serial number at start-up.
 * SetUpDailyCounter reads the stored date and counter from the settings and asks HighestCounterOn
 * for the largest counter already used in today's serial numbers. It lets PlanDailyCounter, which
 * has no side effects, decide, and writes both values back only when the plan asks.
 */
#include "startup/DailyCounter.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "records/Statements.h"
#include "startup/Log.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace startup {
namespace {

const QString kDayFormat = QStringLiteral("yyyyMMdd");
constexpr int kCounterDigits = 4;

} // namespace

DailyCounterPlan PlanDailyCounter(const QDate& today, const QDate& storedDate, int storedCounter,
                                  std::optional<int> highestToday)
{
    DailyCounterPlan plan;
    // An invalid stored date counts as a new day, and the counter keeps its default of 1.
    if (!storedDate.isValid() || today > storedDate) {
        plan.writeToday = true;
    } else if (today == storedDate) {
        plan.counter = storedCounter;
    } else {
        plan.clockBehind = true;
    }
    // This applies in all three cases: if 5 is stored but records of today already end in 0012,
    // the counter becomes 13.
    if (highestToday && *highestToday >= plan.counter)
        plan.counter = *highestToday + 1;
    return plan;
}

std::optional<int> CounterOfSerialNumber(const QString& serialNumber, const QDate& day)
{
    const qsizetype n = serialNumber.size();
    // At least twelve characters, and the eight before the last four must be the day in yyyyMMdd
    // form; anything else gives nothing.
    if (n < 8 + kCounterDigits || serialNumber.mid(n - kCounterDigits - 8, 8) != day.toString(kDayFormat))
        return std::nullopt;
    int counter = 0;
    for (QChar c : serialNumber.right(kCounterDigits)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        counter = counter * 10 + (c.unicode() - u'0');
    }
    return counter;
}

std::optional<int> HighestCounterOn(const QDate& day, const QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(records::sql::SelectMeasureIdsLike));
    // Any prefix, the day, then exactly four one-character wildcards. The rows are still parsed,
    // because the wildcards also match non-digits.
    query.addBindValue(QStringLiteral("%") + day.toString(kDayFormat) + QStringLiteral("____"));
    if (!query.exec()) {
        qCWarning(lcStartup) << "today's serial numbers cannot be read:" << query.lastError().text();
        return std::nullopt;
    }
    std::optional<int> highest;
    while (query.next()) {
        if (const std::optional<int> counter = CounterOfSerialNumber(query.value(0).toString(), day))
            highest = std::max(highest.value_or(*counter), *counter);
    }
    return highest;
}

int SetUpDailyCounter(const QDate& today, const QSqlDatabase& db)
{
    namespace keys = config::keys::user;
    const DailyCounterPlan plan =
        PlanDailyCounter(today, config::SettingDate(keys::CurrentDate),
                         config::SettingInt(keys::SerialNumber), HighestCounterOn(today, db));
    if (plan.clockBehind)
        qCWarning(lcStartup) << "注册表时间错误";
    if (plan.writeToday) {
        // The date is written first, and the counter is not written if that fails. A failure is
        // only logged, and the planned counter is still returned.
        if (!config::WriteSetting(keys::CurrentDate.id, today) ||
            !config::WriteSetting(keys::SerialNumber.id, QString::number(plan.counter)))
            qCWarning(lcStartup) << "the daily counter cannot be stored";
    }
    return plan.counter;
}

} // namespace startup
