#pragma once

#include "sys/Fd.h"

#include <optional>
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
bool PurgeTtyInput(int fd);
bool PurgeTtyOutput(int fd);

// The character format of a serial line: data bits 5..8, parity 'n', 'o', 'e', 'm' (mark) or 's'
// (space), one or two stop bits.
struct TtyLine
{
    int baudRate = 9600;
    int dataBits = 8;
    char parity = 'n';
    int stopBits = 1;
};

// Raw bytes both ways in the given format, otherwise like ConfigureRaw8N1. False (errno EINVAL) for
// a format the port cannot take.
bool ConfigureRaw(int fd, const TtyLine& line);

// Bytes waiting in the input queue, -1 on failure.
int QueuedInput(int fd);

// Framing, parity, overrun and break errors the driver has counted since the port was opened; nothing
// where the driver keeps no such counters (pseudo-terminals, some USB adapters).
std::optional<long long> LineErrorCount(int fd);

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
