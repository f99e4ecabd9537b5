#pragma once

#include "sys/WallClock.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Setting the PC clock from the platform's server time.
namespace platform {

// The server time "yyyy-MM-dd hh:mm:ss" (exactly 19 characters, ASCII digits, a valid date and
// time) as a local date and time with the given milliseconds; nothing for any other text, so that a
// garbled answer never moves the clock.
std::optional<QDateTime> ParseServerTime(const QString& text, int milliseconds = 0);

struct ClockSetting
{
    bool set = false;
    QString error; // why not, for the log (the system's reason when it refused)
};

// Sets the clock to the server time, keeping the milliseconds of the clock's current time. Refuses
// an empty or malformed text without touching the clock.
ClockSetting SetClockFromServerTime(const QString& serverTime, sys::WallClock& clock);

} // namespace platform
