/*
 * Thin wrappers over the BSD socket calls for IPv4 TCP, one call or short sequence per function,
 * leaving errno from the failing call. A client creates a socket, sets options, starts a connect
 * and completes it with FinishConnect(). A server uses ListenTcp() and AcceptTcp(), and both sides
 * move data with SendSome() and ReceiveSome(). Addresses stay in network byte order, and ports
 * stay in host byte order until MakeSocketAddress() converts them.
 */
#include "sys/Tcp.h"

#include "sys/Poll.h"
#include "sys/SocketAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace sys {

std::optional<uint32_t> ParseIPv4(const char* dottedQuad)
{
    in_addr a{};
    // inet_pton() returns 1 only when the whole text is a dotted quad, and the address it writes
    // is already in network byte order.
    if (dottedQuad == nullptr || ::inet_pton(AF_INET, dottedQuad, &a) != 1)
        return std::nullopt;
    return a.s_addr;
}

UniqueFd CreateTcpSocket()
{
    // SOCK_CLOEXEC keeps the socket out of programs this process executes.
    return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

bool SetNoLinger(int fd)
{
    linger l{};
    l.l_onoff = 0;
    // l_onoff 0 selects the default close: close() returns at once, and unsent data is still sent
    // in the background.
    return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool SetNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    // The flags are read first, so adding O_NONBLOCK keeps the other flags.
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetNoDelay(int fd)
{
    const int on = 1;
    // TCP_NODELAY disables Nagle's algorithm, so small writes are sent at once.
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool BindAnyLocalAddress(int fd)
{
    // Port 0 lets the kernel pick the port, and INADDR_ANY lets it pick the source address.
    const sockaddr_in sa = MakeSocketAddress(htonl(INADDR_ANY), 0);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

ConnectStart StartConnect(int fd, uint32_t address, uint16_t port)
{
    const sockaddr_in sa = MakeSocketAddress(address, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return ConnectStart::Connected;
    // On a non-blocking socket, EINPROGRESS means the handshake continues. An interrupted connect
    // also completes asynchronously, so both cases are Pending for FinishConnect().
    return (errno == EINPROGRESS || errno == EINTR) ? ConnectStart::Pending : ConnectStart::Failed;
}

bool FinishConnect(int fd, int timeoutMs)
{
    // The socket becomes writable when the handshake ends, whether it succeeded or failed.
    const WaitResult wait = WaitWritable(fd, timeoutMs);
    if (wait != WaitResult::Ready) {
        // A time-out is reported as ETIMEDOUT, so callers read errno as for any other failure.
        if (wait == WaitResult::Timeout)
            errno = ETIMEDOUT;
        return false;
    }
    // Writable also means "the connect failed"; the socket error tells which.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
    // errno receives the connect's own error, for example ECONNREFUSED, or 0 on success.
    errno = error;
    return error == 0;
}

IoResult SendSome(int fd, const void* data, int length)
{
    if (length <= 0)
        return {IoStatus::Done, 0};
    for (;;) {
        // MSG_NOSIGNAL turns a broken connection into EPIPE instead of SIGPIPE, and MSG_DONTWAIT
        // keeps even a blocking socket from waiting.
        const ssize_t n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            return {IoStatus::Done, static_cast<int>(n)};
        if (n == 0)
            return {IoStatus::WouldBlock, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WouldBlock, 0};
        return {IoStatus::Failed, 0};
    }
}

IoResult ReceiveSome(int fd, void* buffer, int capacity)
{
    // recv() of 0 bytes would look exactly like a closed peer.
    if (capacity <= 0)
        return {IoStatus::WouldBlock, 0};
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
        if (n > 0)
            return {IoStatus::Done, static_cast<int>(n)};
        if (n == 0)
            return {IoStatus::Closed, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WouldBlock, 0};
        return {IoStatus::Failed, 0};
    }
}

UniqueFd ListenTcp(uint32_t address, uint16_t port, int backlog)
{
    UniqueFd fd = CreateTcpSocket();
    if (!fd.valid())
        return fd;
    const int on = 1;
    const sockaddr_in sa = MakeSocketAddress(address, port);
    // SO_REUSEADDR lets a restarted listener bind while old connections linger in TIME_WAIT; the
    // socket options are set before bind() and listen().
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 || !SetNonBlocking(fd.get()) ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd.get(), backlog) != 0) {
        // errno is kept across reset(), so the caller sees why setup failed when it gets the
        // invalid descriptor back.
        const int error = errno;
        fd.reset();
        errno = error;
    }
    return fd;
}

UniqueFd ListenTcp(const std::string& address, uint16_t port, int backlog, std::string& error)
{
    const auto ip = ParseIPv4(address.c_str());
    if (!ip) {
        error = "not an IPv4 address: " + address;
        return UniqueFd();
    }
    UniqueFd fd = ListenTcp(*ip, port, backlog);
    if (!fd.valid())
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return fd;
}

uint16_t LocalPort(int fd)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return 0;
    // After binding to port 0, this reveals the port the kernel chose.
    return ntohs(sa.sin_port);
}

UniqueFd AcceptTcp(int listenFd)
{
    for (;;) {
        // accept4() sets non-blocking and close-on-exec on the new socket in the same call. Only
        // EINTR is retried; EAGAIN with no waiting connection, or any other failure, returns an
        // invalid descriptor.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR)
            return UniqueFd(fd);
    }
}

} // namespace sys
