/*
 * Drives the serial LED screen through a queue of frame-and-pause steps. show() turns a message
 * into four frames. playDue() writes frames until a pause is due and then leaves the rest to the
 * single-shot timer. drain() empties the queue by sleeping instead, and close() drops whatever is
 * still queued.
 */
#include "devices/aux/SerialLed.h"

#include "devices/aux/Log.h"
#include "sys/Sleep.h"

namespace aux {

SerialLed::SerialLed(LedPauses pauses, QObject* parent) : QObject(parent), pauses_(pauses)
{
    pause_.setSingleShot(true);
    // Each timeout resumes writing the queue at the step where the pause stopped it.
    connect(&pause_, &QTimer::timeout, this, &SerialLed::playDue);
}

SerialLed::~SerialLed() = default;

bool SerialLed::open(int port, int baudRate)
{
    // Stops the timer and drops the old port's queue; the counters are reset only when the new
    // port opens.
    close();
    auto comm = std::make_unique<serial::cnComm>(false);
    const QByteArray setting = QByteArray::number(baudRate) + ",8,n,1";
    if (!comm->open(port, setting.constData())) {
        qCWarning(lcAux, "LED screen: COM%d cannot be opened; the screen stays silent", port);
        return false;
    }
    port_ = std::move(comm);
    framesWritten_ = framesFailed_ = 0;
    return true;
}

bool SerialLed::isOpen() const
{
    return port_ && port_->isOpen();
}

void SerialLed::close()
{
    pause_.stop();
    steps_.clear();
    port_.reset();
}

void SerialLed::show(const LedSerialLines& lines)
{
    if (!isOpen())
        return;
    const bool wasIdle = steps_.empty();
    const QString blank = LedBlankText();
    steps_.push_back({EncodeLedFrame(LedBlankArea(0), blank), pauses_.afterBlankMs});
    steps_.push_back({EncodeLedFrame(LedBlankArea(kLedLine2Top), blank), pauses_.afterBlankMs});
    steps_.push_back({EncodeLedFrame(kLedLine1, lines.line1), pauses_.betweenLinesMs});
    steps_.push_back({EncodeLedFrame(lines.line2Area, lines.line2), 0});
    // Only an idle queue needs a kick; otherwise the running timer reaches these steps after the
    // ones ahead of them.
    if (wasIdle)
        playDue();
}

void SerialLed::writeFrame(const QByteArray& frame)
{
    const int written = port_ ? port_->write(frame.constData(), int(frame.size())) : 0;
    // A missing port counts as 0 bytes written, so a non-empty frame is then counted as failed.
    if (written == frame.size()) {
        ++framesWritten_;
        return;
    }
    ++framesFailed_;
    qCWarning(lcAux, "LED screen: the port took %d of %d bytes of a frame", written, int(frame.size()));
}

void SerialLed::playDue()
{
    while (!steps_.empty()) {
        const Step step = steps_.front();
        steps_.pop_front();
        writeFrame(step.frame);
        // With the default pauses a message waits 100, 100 and 300 ms between its frames. A pause
        // of 0, or an empty queue, moves straight on, so no timer follows the last frame and a
        // queued message starts at once.
        if (step.pauseAfterMs > 0 && !steps_.empty()) {
            pause_.start(step.pauseAfterMs);
            return;
        }
    }
    emit idleAgain();
}

void SerialLed::drain()
{
    // Stopped so that no pending timeout runs after the queue has been written here.
    pause_.stop();
    while (!steps_.empty()) {
        const Step step = steps_.front();
        steps_.pop_front();
        writeFrame(step.frame);
        if (!steps_.empty())
            sys::SleepMs(step.pauseAfterMs);
    }
}

} // namespace aux
