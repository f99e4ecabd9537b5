#pragma once

#include "platform/ResultDatabase.h"
#include "platform/SoapCall.h"
#include "workflow/Peripherals.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sys {
class WallClock;
}
namespace workflow {
class Dialogs;
struct Session;
} // namespace workflow

// The supervision platform, the result database and the vehicle data lookup as the measuring cycle
// uses them (workflow/Peripherals.h), and the server time the window asks for when it starts the
// devices.
//
// Every call that reaches the platform or the result database runs on a worker thread of its link
// (platform, result database, lookup), while the user-interface thread waits with its event loop
// turning: status datagrams, timers, queued device signals and repaints go on, the status line says
// what is awaited, mouse and key input is held back until the call has returned. A call gives up
// after its own timeouts (platform: connect + 2 × io per exchange; result database: login and
// statement); should a driver not keep them, the wait ends a few seconds later anyway and the call
// counts as failed. Until such a call has ended, the next call on its link fails at once instead of
// queueing behind it.
//
// A command of the control host that the waiting event loop delivers into a step of the measuring
// cycle is refused by the cycle (MeasuringCycle.h); its own commands wait their turn in the remote
// link.
//
// Threads: created, used and destroyed on the user-interface thread. Destroying waits for the calls
// still running (at most their timeouts).
namespace platform {

// The window's status line: what it shows, and a new text for it.
struct StatusLine
{
    std::function<QString()> text;
    std::function<void(const QString&)> show;
};

struct LinkEnvironment
{
    // The modes (platform-connected, command file, remote control) and the operator, read at every
    // call.
    workflow::Session& session;
    // The lookup's boxes, outside remote control mode and automatic checking.
    workflow::Dialogs& dialogs;
    // The local clock; its milliseconds are kept when the server time sets it.
    const sys::WallClock& clock;
    StatusLine status;
    PlatformTimeouts platformTimeouts{};
    ResultDbTimeouts resultDbTimeouts{};
};

class StationLinks
{
public:
    explicit StationLinks(const LinkEnvironment& environment);
    ~StationLinks();
    StationLinks(const StationLinks&) = delete;
    StationLinks& operator=(const StationLinks&) = delete;

    // `others` with the platform, the result database and the vehicle lookup taken from here.
    workflow::Peripherals over(workflow::Peripherals others) const;

    workflow::InspectionPlatform& platform() const;
    workflow::ResultDatabase& resultDatabase() const;
    workflow::VehicleLookup& lookup() const;

    // The window's server-time hook (StationContext::serverTime): in platform-connected mode the
    // server time (18C50, with the station's address), read strictly as "yyyy-MM-dd hh:mm:ss" and
    // carrying the local clock's milliseconds; nothing in the other modes, and nothing (logged) when
    // the platform gives no usable time.
    std::optional<QDateTime> serverTime(const QString& stationAddress) const;

private:
    class PlatformLink;
    class ResultDbLink;
    class LookupLink;

    std::unique_ptr<PlatformLink> platform_;
    std::unique_ptr<ResultDbLink> resultDb_;
    std::unique_ptr<LookupLink> lookup_;
};

// What the window calls to get its links.
std::unique_ptr<StationLinks> MakeStationLinks(const LinkEnvironment& environment);

} // namespace platform
