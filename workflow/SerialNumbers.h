#pragma once

#include <QDate>
#include <QString>

namespace workflow {

struct Session;

// A measurement's serial number: the lane's line code, the day as "yyyyMMdd" and the day's counter
// as four decimal digits with leading zeros ("01" + "20261213" + "0001"). A counter past 9999 keeps
// all its digits.
QString SerialNumber(const QString& lineCode, const QDate& day, int counter);

// Where the day's counter lives between runs of the program (V1.0/SerialNumber). False when it
// cannot be written.
using CounterStore = bool (*)(int nextCounter);
bool StoreCounterSetting(int nextCounter);

struct TakenSerialNumber
{
    QString serialNumber;
    // The counter could not be written: a restart today would hand out this number again.
    bool stored = true;
};

// Takes the next serial number of the day: builds it from the session's line code and counter, then
// counts on and stores the next counter.
TakenSerialNumber TakeSerialNumber(Session& session, const QDate& today, CounterStore store);

} // namespace workflow
