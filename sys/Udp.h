#pragma once

#include "sys/Fd.h"
#include "sys/Io.h"

#include <cstdint>

namespace sys {

// IPv4 UDP for the simulated devices that stream datagrams. Addresses in network byte order, ports
// in host byte order, as in sys/Tcp.h.

// A non-blocking, close-on-exec datagram socket bound to address:port (port 0 picks a free one);
// invalid on failure, with errno set.
UniqueFd BindUdp(uint32_t address, uint16_t port);

// Sends one datagram to address:port; Done with its size, WouldBlock when the send buffer is full.
IoResult SendDatagram(int fd, uint32_t address, uint16_t port, const void* data, int length);

} // namespace sys
