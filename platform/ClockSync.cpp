/*
 * Checks the server time text character by character, builds a local date and time from it, and
 * sets the wall clock only when every check passes; otherwise it reports why.
 */
#include "platform/ClockSync.h"

namespace platform {
namespace {

// Positions of the fields in "yyyy-MM-dd hh:mm:ss".
constexpr int kLength = 19;

bool DigitsAt(const QString& text, int from, int count)
{
    // The caller checks the length first, so every index here lies inside the text.
    for (int i = from; i < from + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

int NumberAt(const QString& text, int from, int count)
{
    return QStringView(text).mid(from, count).toInt();
}

} // namespace

std::optional<QDateTime> ParseServerTime(const QString& text, int milliseconds)
{
    if (text.size() != kLength || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' ||
        text[13] != u':' || text[16] != u':')
        return std::nullopt;
    if (!DigitsAt(text, 0, 4) || !DigitsAt(text, 5, 2) || !DigitsAt(text, 8, 2) || !DigitsAt(text, 11, 2) ||
        !DigitsAt(text, 14, 2) || !DigitsAt(text, 17, 2))
        return std::nullopt;
    // The digits are already checked, so toInt cannot fail here; a month of 13 or a 30th of
    // February still passes the digit test, and the validity check below rejects it.
    const QDate date(NumberAt(text, 0, 4), NumberAt(text, 5, 2), NumberAt(text, 8, 2));
    const QTime time(NumberAt(text, 11, 2), NumberAt(text, 14, 2), NumberAt(text, 17, 2), milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time);
    // A time skipped by a daylight-saving change does not exist on this clock.
    if (!local.isValid())
        return std::nullopt;
    return local;
}

ClockSetting SetClockFromServerTime(const QString& serverTime, sys::WallClock& clock)
{
    ClockSetting result;
    if (serverTime.isEmpty()) {
        result.error = QStringLiteral("no server time");
        return result;
    }
    // The text holds whole seconds, so the clock's current milliseconds are passed in and kept:
    // setting changes the seconds and above, not the fraction.
    const std::optional<QDateTime> time = ParseServerTime(serverTime, clock.now().time().msec());
    if (!time) {
        // Only the first 40 characters go into the message, so a long garbled answer cannot flood
        // the log.
        result.error = QStringLiteral("malformed server time \"%1\"").arg(serverTime.left(40));
        return result;
    }
    result.set = clock.set(*time, &result.error);
    return result;
}

} // namespace platform
