#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>

namespace sys {

// The socket address of an IPv4 address (network byte order, as ParseIPv4 gives it) and a port.
inline sockaddr_in MakeSocketAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

} // namespace sys
