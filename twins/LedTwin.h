#pragma once

#include "twins/LedDecoder.h"
#include "twins/PtyTwin.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace twins {

// A simulated serial LED controller on a pseudo-terminal: it reads the station's frames with its own
// decoder (led::FrameDecoder), keeps the two lines of its screen and reports every frame it shows as
// one JSON object:
//
//   {"event":"led","line":1,"text":"号牌豫A12345","blank":false,"area":[x,y,w,h],"mode":0,
//    "params":[a,b,c,d]}
//
// and every broken frame as {"event":"led-error","error":"…"}. It sends nothing.
//
// Threads: openPty, then start() or run(). The sink runs on the twin's thread; the observers may be
// called from any thread.
class LedTwin : public PtyTwin
{
public:
    using Sink = std::function<void(const QJsonObject& report)>;
    static constexpr size_t kShownKept = 4096;

    explicit LedTwin(Sink sink = {});
    ~LedTwin() override;

    // The texts the two lines show now (empty when blanked or never written).
    std::array<QString, 2> lines() const;
    // What was shown, oldest first (the last kShownKept).
    std::vector<led::ShownText> shown() const;
    int framesShown() const;
    int framesBroken() const;

    static QJsonObject Report(const led::ShownText& shown);

protected:
    double produce(double now) override;
    void received(std::string_view bytes, double now) override;

private:
    Sink sink_;
    led::FrameDecoder decoder_; // the twin's thread's

    mutable std::mutex mutex_; // guards the members below
    std::array<QString, 2> lines_;
    std::vector<led::ShownText> shown_;
    int broken_ = 0;
};

} // namespace twins
