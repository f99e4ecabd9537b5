#pragma once

#include "drivers/serial/cnComm.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace aux {

// A serial device read on a thread of its own that sleeps on the port until bytes arrive, so that
// what a device sends is taken when it arrives (and stamped then), whatever the window is busy with.
//
// Threads: open, close, start, stop and discardInput belong to the owner's thread. The sink runs on
// the reader thread, one read at a time; it must not block.
class SerialReader
{
public:
    using Sink = std::function<void(const char* data, int size)>;
    static constexpr int kWaitMs = 20;
    static constexpr int kBufferSize = 1024;

    SerialReader() = default;
    ~SerialReader();
    SerialReader(const SerialReader&) = delete;
    SerialReader& operator=(const SerialReader&) = delete;

    // 8 data bits, no parity, one stop bit; port numbers 1 ... 1024 only.
    bool open(int port, int baudRate);
    bool isOpen() const;
    // Stops the reader first.
    void close();

    // Reads and throws away what waits on the port; the bytes thrown away.
    int discardInput();

    bool start(Sink sink);
    void stop();
    bool running() const { return running_; }

private:
    void readLoop(Sink sink);

    std::unique_ptr<serial::cnComm> port_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

} // namespace aux
