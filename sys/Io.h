#pragma once

namespace sys {

// The outcome of one non-blocking read or write. `count` is meaningful for Done only.
enum class IoStatus { Done, WouldBlock, Closed, Failed };

struct IoResult
{
    IoStatus status;
    int count;
};

// read()/write() on a descriptor in non-blocking mode (ttys, pseudo-terminals, pipes). A read of
// 0 bytes from a tty is not end-of-stream (nothing has arrived), so it reports WouldBlock.
IoResult ReadSome(int fd, void* buffer, int capacity);
IoResult WriteSome(int fd, const void* data, int length);

} // namespace sys
