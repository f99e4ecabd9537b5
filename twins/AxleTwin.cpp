/*
 * Feeds a pseudo-terminal with an axle sensor's letters. Each produce call takes the events due
 * since the previous call from the AxleEventSource, applies the current faults, records what goes
 * out and sends it, then returns when it wants to run again. Faults, the letter count and the sent
 * log are shared with other threads under mutex_. doneUpTo_ and together_ belong to the thread
 * that calls produce. AxleEventsOf builds a source from one fixed list of events, shifted onto the
 * shared clock.
 */
#include "twins/AxleTwin.h"

#include "twins/StrayBytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace twins {

namespace {

// Looked at again after this long even when no letter is due, so that vehicles sent in the meantime
// are seen in time (they appear well before their first axle reaches the sensor).
constexpr double kLookAgainS = 0.1;

} // namespace

AxleTwin::AxleTwin(AxleTwinOptions options) : options_(std::move(options)), faults_(options_.faults) {}

AxleTwin::~AxleTwin()
{
    stop();
}

void AxleTwin::setFaults(const AxleFaults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

int AxleTwin::lettersSent() const
{
    std::lock_guard lock(mutex_);
    return letters_;
}

std::string AxleTwin::sent() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

double AxleTwin::produce(double now)
{
    // The first call only sets the start of the window: the interval (now, now] is empty, so no
    // event from before the first call is ever sent.
    if (doneUpTo_ < 0)
        doneUpTo_ = now;
    AxleFaults faults;
    {
        std::lock_guard lock(mutex_);
        // The faults are copied once under the lock, so the whole batch sees one set of faults and
        // the lock is not held while events are fetched.
        faults = faults_;
    }
    if (options_.source.events) {
        for (const sim::AxleSensorEvent& e : options_.source.events(doneUpTo_, now)) {
            // Silent drops the events, but doneUpTo_ still advances past them, so they are lost
            // rather than sent later.
            if (faults.silent)
                continue;
            std::string out;
            if (faults.together) {
                together_ += e.letter;
                // Letters before a tyre's A are only collected; the A sends them all as one write,
                // so B, C, A go out as "BCA".
                if (e.letter != 'A')
                    continue;
                out.swap(together_);
            } else {
                out = std::string(1, e.letter);
            }
            std::lock_guard lock(mutex_);
            // letters_ counts letters only; stray bytes go into sent_ but not into the count that
            // the noise rule tests.
            letters_ += int(out.size());
            sent_ += out;
            if (faults.noiseEvery > 0 && letters_ % faults.noiseEvery == 0) {
                const std::string stray = StrayBytes(noiseSeed_, 4, "ABC");
                out += stray;
                sent_ += stray;
            }
            // Only the newest kSentKept bytes are kept; the oldest are dropped.
            if (sent_.size() > kSentKept)
                sent_.erase(0, sent_.size() - kSentKept);
            send(std::move(out), now);
        }
    }
    doneUpTo_ = now;
    const double next =
        options_.source.next ? options_.source.next(now) : std::numeric_limits<double>::infinity();
    // produce runs again at the next event or after kLookAgainS, whichever comes first, so events
    // the source learns of later are still picked up. With no next function, the look-again delay
    // alone decides.
    return std::min(next, now + kLookAgainS);
}

AxleEventSource AxleEventsOf(std::vector<sim::AxleSensorEvent> events, double clockToModel)
{
    // One shared, immutable copy of the events serves both closures and lives as long as they do.
    auto shared = std::make_shared<const std::vector<sim::AxleSensorEvent>>(std::move(events));
    AxleEventSource source;
    source.events = [shared, clockToModel](double after, double upTo) {
        std::vector<sim::AxleSensorEvent> due;
        for (const sim::AxleSensorEvent& e : *shared) {
            // This converts model time to clock time. An event at model time 5.0 with clockToModel
            // 2.0 is due at clock 3.0, which falls in the window (after, upTo] only when after <
            // 3.0 <= upTo.
            const double clock = e.time - clockToModel;
            if (clock > after && clock <= upTo)
                due.push_back({clock, e.letter});
        }
        return due;
    };
    source.next = [shared, clockToModel](double after) {
        // Returns the first event in vector order that is later than after; that is the earliest
        // one only when the events are sorted by time.
        for (const sim::AxleSensorEvent& e : *shared)
            if (e.time - clockToModel > after)
                return e.time - clockToModel;
        return std::numeric_limits<double>::infinity();
    };
    return source;
}

} // namespace twins
