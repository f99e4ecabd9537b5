#pragma once

#include <QDateTime>
#include <QString>

namespace sys {

// The calendar clock of the PC: what the station stamps serial numbers, records and documents with,
// and what the platform's server time may set. Tests hand in their own clock so that no test reads the
// real date by accident or changes the machine's clock.
class WallClock
{
public:
    virtual ~WallClock() = default;
    // Local date and time now.
    virtual QDateTime now() const = 0;
    // Sets the PC clock to the local time given. False, with a reason, when it cannot (an invalid time,
    // or no right to set the clock).
    virtual bool set(const QDateTime& localTime, QString* error) = 0;
};

// The machine's own clock; set() needs the right to change the system time (CAP_SYS_TIME).
class SystemWallClock final : public WallClock
{
public:
    QDateTime now() const override;
    bool set(const QDateTime& localTime, QString* error) override;
};

// A clock that stands still until told otherwise, for tests and for replays: set() moves it (and
// counts the calls) instead of touching the machine.
class FixedWallClock final : public WallClock
{
public:
    explicit FixedWallClock(QDateTime start) : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    bool set(const QDateTime& localTime, QString* error) override;
    void advanceSeconds(qint64 seconds) { now_ = now_.addSecs(seconds); }
    int setCalls() const { return setCalls_; }

private:
    QDateTime now_;
    int setCalls_ = 0;
};

} // namespace sys
