#pragma once

namespace Leuze {

// A byte stream to one scanner. Implementations never block for long: reads return at once with
// what has arrived, writes wait at most their own short time-out.
//
// Threads: an object is used by one thread at a time (the driver's acquisition thread while it
// runs, the main thread before it starts and after it stops); nothing here locks.
class Connection
{
public:
    virtual ~Connection() = default;

    // (Re)opens the link, closing it first when open; success is read back with isOpen().
    virtual void open() = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Bytes written, 0 when nothing could be sent now, -1 on failure.
    virtual int write(const char* data, int length) = 0;
    // Bytes read, 0 when nothing is available, -1 on failure.
    virtual int read(char* buffer, int capacity) = 0;

    // Sleeps until read() has something to report (bytes, the peer's close, an error) or
    // timeoutMs has passed; true in the first case. A closed link sleeps the whole time-out and
    // returns false, so that a loop over a dropped link waits instead of spinning.
    virtual bool waitReadable(int timeoutMs) = 0;
};

} // namespace Leuze
