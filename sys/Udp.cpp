/*
 * Wraps IPv4 datagram sockets so that each call returns an IoResult instead of a raw return value
 * and errno. BindUdp makes the socket non-blocking, so SendDatagram and ReceiveDatagram never
 * sleep. An empty queue or a full send buffer comes back as WouldBlock through FromErrno, and a
 * call cut short by a signal (EINTR) is simply repeated.
 */
#include "sys/Udp.h"

#include "sys/SocketAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace sys {

namespace {

IoResult FromErrno()
{
    // EAGAIN and EWOULDBLOCK are both tested because they need not be the same value. Any other
    // errno becomes Failed, and the count is always 0.
    return IoResult{(errno == EAGAIN || errno == EWOULDBLOCK) ? IoStatus::WouldBlock : IoStatus::Failed, 0};
}

} // namespace

UniqueFd BindUdp(uint32_t address, uint16_t port)
{
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!fd.valid())
        return fd;
    const sockaddr_in sa = MakeSocketAddress(address, port);
    // If bind fails, the socket already made is closed when fd goes out of scope, because an empty
    // UniqueFd is returned in its place.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return UniqueFd();
    return fd;
}

IoResult SendDatagram(int fd, uint32_t address, uint16_t port, const void* data, int length)
{
    const sockaddr_in sa = MakeSocketAddress(address, port);
    for (;;) {
        // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE. On EINTR the loop sends the same
        // datagram again.
        const ssize_t n = ::sendto(fd, data, size_t(length), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (n >= 0)
            return IoResult{IoStatus::Done, static_cast<int>(n)};
        if (errno != EINTR)
            return FromErrno();
    }
}

IoResult ReceiveDatagram(int fd, void* buffer, int capacity, uint32_t* fromAddress, uint16_t* fromPort)
{
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // Because of MSG_TRUNC, n is the datagram's whole length and can exceed capacity. For
        // example, a 1500-byte datagram read into a 512-byte buffer fills all 512 bytes and
        // reports 1500.
        const ssize_t n =
            ::recvfrom(fd, buffer, size_t(capacity), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
        if (n >= 0) {
            // The sender's address is kept in network byte order as it arrived, while its port is
            // converted to host order.
            if (fromAddress)
                *fromAddress = from.sin_addr.s_addr;
            if (fromPort)
                *fromPort = ntohs(from.sin_port);
            return IoResult{IoStatus::Done, static_cast<int>(n)};
        }
        if (errno != EINTR)
            return FromErrno();
    }
}

} // namespace sys
