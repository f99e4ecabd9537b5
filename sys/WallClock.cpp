/*
 * Implements two WallClocks. The system clock reads local time through Qt and sets CLOCK_REALTIME.
 * The fixed clock only stores the time it is given. Both reject an invalid QDateTime with the same
 * message before changing anything.
 */
#include "sys/WallClock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace sys {

QDateTime SystemWallClock::now() const
{
    return QDateTime::currentDateTime();
}

bool SystemWallClock::set(const QDateTime& localTime, QString* error)
{
    if (!localTime.isValid()) {
        if (error)
            *error = QStringLiteral("invalid time");
        return false;
    }
    const qint64 ms = localTime.toMSecsSinceEpoch();
    timespec ts{};
    // Splits milliseconds since the epoch into whole seconds and nanoseconds. For example, 12345
    // ms becomes 12 s and 345000000 ns.
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
        // errno is saved at once, because building the message could overwrite it.
        const int code = errno;
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(code))).arg(code);
        return false;
    }
    return true;
}

bool FixedWallClock::set(const QDateTime& localTime, QString* error)
{
    // The counter goes up before validation, so rejected calls are counted too.
    ++setCalls_;
    if (!localTime.isValid()) {
        if (error)
            *error = QStringLiteral("invalid time");
        return false;
    }
    now_ = localTime;
    return true;
}

} // namespace sys
