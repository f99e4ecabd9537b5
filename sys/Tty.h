#pragma once

#include "sys/Fd.h"

#include <string>

namespace sys {

// Opens an existing tty for reading and writing, non-blocking, without making it the controlling
// terminal, and takes it exclusively: TIOCEXCL keeps ordinary users out and an advisory lock keeps
// out every other opener that asks for the lock (root ignores TIOCEXCL). Invalid on failure.
UniqueFd OpenTtyExclusive(const char* path);

// 8 data bits, no parity, one stop bit, raw bytes both ways, no hardware or software flow control,
// reads that return at once with whatever has arrived. False for a baud rate the port cannot take.
bool ConfigureRaw8N1(int fd, int baudRate);

// Throws away whatever waits in the input and output queues.
bool PurgeTty(int fd);

// A pseudo-terminal pair for a serial twin. The slave side is put in raw mode and kept open by
// the pair so that the line discipline neither echoes nor edits the bytes and the master never sees
// a hang-up while no device user has the slave open.
struct PtyPair
{
    UniqueFd master;
    UniqueFd slave;
    std::string slavePath;
};
bool OpenPty(PtyPair& pair);

} // namespace sys
