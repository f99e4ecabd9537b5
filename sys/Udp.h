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

// Receives one datagram and, when asked, its sender (address in network byte order, port in host
// byte order). A datagram longer than the buffer is cut to it; `count` is its whole length.
// WouldBlock when none is waiting.
IoResult ReceiveDatagram(int fd, void* buffer, int capacity, uint32_t* fromAddress = nullptr,
                         uint16_t* fromPort = nullptr);

} // namespace sys
