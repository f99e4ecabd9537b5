/*
 * Builds serial numbers from a line code, a day and a counter, and hands them out one at a time
 * from the session's daily counter, writing the next counter through the given store.
 */
#include "workflow/SerialNumbers.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "workflow/Log.h"
#include "workflow/Session.h"

namespace workflow {

QString SerialNumber(const QString& lineCode, const QDate& day, int counter)
{
    return lineCode + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral("%1").arg(counter, 4, 10, QLatin1Char('0'));
}

bool StoreCounterSetting(int nextCounter)
{
    return config::WriteSetting(config::keys::user::SerialNumber.id, nextCounter);
}

TakenSerialNumber TakeSerialNumber(Session& session, const QDate& today, CounterStore store)
{
    TakenSerialNumber taken;
    taken.serialNumber = SerialNumber(session.lineCode, today, session.dailyCounter);
    ++session.dailyCounter;
    // The session counts on even when the store fails, so later takes in this run still get fresh
    // numbers.
    taken.stored = store(session.dailyCounter);
    if (!taken.stored)
        qCWarning(lcWorkflow).noquote()
            << "the daily counter" << session.dailyCounter << "could not be stored in V1.0/SerialNumber";
    return taken;
}

} // namespace workflow
