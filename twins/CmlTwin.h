#pragma once

#include "twins/CmlDevice.h"
#include "twins/PtyTwin.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace twins {

// Faults the light-curtain twin can put into its stream.
struct CmlFaults
{
    int noiseEvery = 0;  // 1 to 7 stray bytes (any value, the frame start included) after every Nth frame
    bool split = false;  // every frame in two writes a few milliseconds apart, cut at a varying place
    int chunkBytes = 0;  // every frame in writes of this many bytes, 2 ms apart (0: whole frames)
    bool silent = false; // no frames and no answers
};

// The beam bytes the curtain sees at `now` (sys::Now() seconds); a set bit is a free beam.
using CurtainBeamSource = std::function<std::vector<uint8_t>(double now)>;

struct CmlTwinOptions
{
    double rateHz = 25.0;
    int beamBytes = 12;
    uint8_t address = 1;
    // Whether frames flow before the station has switched the output on (coil 0).
    bool outputOnAtStart = false;
    CmlFaults faults;
    CurtainBeamSource beams; // empty: every beam free
};

// A simulated light curtain on a pseudo-terminal: answers the station's Modbus requests (CmlDevice)
// and, while its output is on, sends one 34-byte frame per scan at the configured rate.
//
// Threads: openPty, then start() or run(). setFaults and the observers may be called from any thread.
class CmlTwin : public PtyTwin
{
public:
    static constexpr size_t kSentFramesKept = 4096;

    explicit CmlTwin(CmlTwinOptions options);
    ~CmlTwin() override;

    void setFaults(const CmlFaults& faults);

    bool outputOn() const;
    int framesSent() const;
    int endOfPassBytes() const;
    int requestsAnswered() const;
    int requestsRejected() const;
    // The beam bytes of the frames sent, oldest first (the last kSentFramesKept).
    std::vector<std::vector<uint8_t>> sentBeams() const;

protected:
    double produce(double now) override;
    void received(std::string_view bytes, double now) override;

private:
    std::string noise();

    CmlTwinOptions options_;
    double periodS_;
    double nextFrameAt_ = 0;
    uint32_t noiseSeed_ = 2024;

    mutable std::mutex mutex_; // guards device_, faults_, frames_ and sent_
    CmlDevice device_;
    CmlFaults faults_;
    int frames_ = 0;
    std::deque<std::vector<uint8_t>> sent_;
};

} // namespace twins
