#pragma once

#include "devices/aux/LedMessages.h"
#include "drivers/serial/cnComm.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

namespace aux {

// The pauses of the serial LED screen: after blanking a line, and between line 1 and line 2.
struct LedPauses
{
    int afterBlankMs = 100;
    int betweenLinesMs = 300;

    static LedPauses None() { return {0, 0}; }
};

// The LED controller on a serial port, driven with the station's own frames (LedFrame.h).
//
// A message is blank line 1, pause, blank line 2, pause, line 1, pause, line 2. The frames of
// the messages shown are queued and written one after the other with the pauses between them, the
// pauses being timers on the owner's event loop rather than sleeps, so the window stays alive; with
// pauses of 0 a message is written before show() returns.
//
// Threads: the owner's thread only.
class SerialLed : public QObject
{
    Q_OBJECT

public:
    explicit SerialLed(LedPauses pauses = {}, QObject* parent = nullptr);
    ~SerialLed() override;

    // 8 data bits, no parity, one stop bit. Port numbers 1 ... 1024 only; false when the port cannot
    // be opened (the screen then stays silent).
    bool open(int port, int baudRate);
    bool isOpen() const;
    void close();

    // Queues the message's frames behind those still waiting.
    void show(const LedSerialLines& lines);
    // Nothing waits to be written.
    bool idle() const { return steps_.empty(); }
    // Writes what still waits, pausing by sleeping (for the way out, where no event loop turns).
    void drain();

    // Frames written since the port was opened, and those the port did not take whole.
    int framesWritten() const { return framesWritten_; }
    int framesFailed() const { return framesFailed_; }

signals:
    // The queue ran empty.
    void idleAgain();

private:
    struct Step
    {
        QByteArray frame;
        int pauseAfterMs = 0;
    };

    void writeFrame(const QByteArray& frame);
    void playDue();

    LedPauses pauses_;
    std::unique_ptr<serial::cnComm> port_;
    std::deque<Step> steps_;
    QTimer pause_;
    int framesWritten_ = 0;
    int framesFailed_ = 0;
};

} // namespace aux
