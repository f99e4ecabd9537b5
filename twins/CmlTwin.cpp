/*
 * Runs the simulated light curtain on top of PtyTwin. received passes the station's bytes to
 * CmlDevice and writes back its answers; produce emits one scan frame per period while the
 * device's output is on. The fault settings decide how each frame is written: in chunks, split in
 * two, or followed by noise. The mutex guards the device, the faults, the frame counter and the
 * beam history, which observers read from other threads, while writes happen outside it.
 */
#include "twins/CmlTwin.h"

#include <algorithm>

namespace twins {

namespace {

constexpr double kSplitGapS = 0.004;
constexpr double kChunkGapS = 0.002;

} // namespace

CmlTwin::CmlTwin(CmlTwinOptions options)
    : options_(std::move(options)), periodS_(1.0 / std::clamp(options_.rateHz, 0.1, 1000.0)),
      device_(options_.address, options_.outputOnAtStart), faults_(options_.faults)
{
}

CmlTwin::~CmlTwin()
{
    stop();
}

void CmlTwin::setFaults(const CmlFaults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

bool CmlTwin::outputOn() const
{
    std::lock_guard lock(mutex_);
    return device_.outputOn();
}

int CmlTwin::framesSent() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

int CmlTwin::endOfPassBytes() const
{
    std::lock_guard lock(mutex_);
    return device_.endOfPassBytes();
}

int CmlTwin::requestsAnswered() const
{
    std::lock_guard lock(mutex_);
    return device_.requestsAnswered();
}

int CmlTwin::requestsRejected() const
{
    std::lock_guard lock(mutex_);
    return device_.requestsRejected();
}

std::vector<std::vector<uint8_t>> CmlTwin::sentBeams() const
{
    std::lock_guard lock(mutex_);
    return {sent_.begin(), sent_.end()};
}

std::string CmlTwin::noise()
{
    std::string bytes;
    // Linear congruential step with a fixed starting seed, so the noise repeats from run to run;
    // bits 16 and up pick a count of 1 to 7, then each byte's value.
    noiseSeed_ = noiseSeed_ * 1103515245u + 12345u;
    const int count = 1 + int((noiseSeed_ >> 16) % 7);
    for (int i = 0; i < count; ++i) {
        noiseSeed_ = noiseSeed_ * 1103515245u + 12345u;
        bytes += char(noiseSeed_ >> 16);
    }
    return bytes;
}

void CmlTwin::received(std::string_view bytes, double now)
{
    std::string answers;
    {
        std::lock_guard lock(mutex_);
        answers = device_.receive(bytes);
        // The device takes in the request even when silent; only the answer is held back.
        if (faults_.silent)
            return;
    }
    send(std::move(answers), now);
}

double CmlTwin::produce(double now)
{
    // Zero means no frame has been sent yet, so the first call sends at once.
    if (nextFrameAt_ == 0)
        nextFrameAt_ = now;
    if (now < nextFrameAt_)
        return nextFrameAt_;
    // Late by more than a scan, the curtain catches up by one scan and does not burst.
    nextFrameAt_ = std::max(nextFrameAt_ + periodS_, now - periodS_);

    // Without a lane every beam is free.
    std::vector<uint8_t> beams = options_.beams ? options_.beams(now) : std::vector<uint8_t>{};
    beams.resize(size_t(std::max(options_.beamBytes, 0)), 0xFF);

    CmlFaults faults;
    std::string frame;
    int n = 0;
    {
        std::lock_guard lock(mutex_);
        faults = faults_;
        if (faults.silent || !device_.outputOn())
            return nextFrameAt_;
        frame = device_.frame(beams);
        n = ++frames_;
        sent_.push_back(beams);
        if (sent_.size() > kSentFramesKept)
            sent_.pop_front();
    }

    // Chunking takes precedence over splitting; the last chunk may be shorter.
    if (faults.chunkBytes > 0) {
        double at = now;
        for (size_t i = 0; i < frame.size(); i += size_t(faults.chunkBytes), at += kChunkGapS)
            send(frame.substr(i, size_t(faults.chunkBytes)), at);
    } else if (faults.split) {
        // Where the frame is cut varies from frame to frame and includes right after its start.
        const size_t cut = 1 + (size_t(n) * 7) % (frame.size() - 1);
        // Example: the 5th frame of 34 bytes is cut at 1 + 35 % 33 = 3.
        send(frame.substr(0, cut), now);
        send(frame.substr(cut), now + kSplitGapS);
    } else {
        send(std::move(frame), now);
    }
    if (faults.noiseEvery > 0 && n % faults.noiseEvery == 0)
        send(noise(), now);
    return nextFrameAt_;
}

} // namespace twins
