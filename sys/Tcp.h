#pragma once

#include "sys/Fd.h"
#include "sys/Io.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sys {

// IPv4 TCP, one step per call so that a link can report which step failed. Functions returning
// bool leave errno set on failure.

// "a.b.c.d" to an address in network byte order; nothing for any other text.
std::optional<uint32_t> ParseIPv4(const char* dottedQuad);

UniqueFd CreateTcpSocket();
bool SetNoLinger(int fd);
bool SetNonBlocking(int fd);
bool SetNoDelay(int fd);
bool BindAnyLocalAddress(int fd);

enum class ConnectStart { Connected, Pending, Failed };
// address in network byte order, port in host byte order.
ConnectStart StartConnect(int fd, uint32_t address, uint16_t port);
// Waits for a pending connect; true only when it completed successfully within the time.
bool FinishConnect(int fd, int timeoutMs);

// send()/recv() on a non-blocking socket, never raising SIGPIPE. A receive of 0 bytes means the
// peer closed the connection (Closed).
IoResult SendSome(int fd, const void* data, int length);
IoResult ReceiveSome(int fd, void* buffer, int capacity);

// A listening, non-blocking socket on address:port (address in network byte order, port in host
// byte order; 0 picks a free one), address reuse on.
UniqueFd ListenTcp(uint32_t address, uint16_t port, int backlog);
// The same for a dotted-quad address; invalid with the reason in `error` when it fails.
UniqueFd ListenTcp(const std::string& address, uint16_t port, int backlog, std::string& error);
// The port a socket is bound to, in host byte order (0 when unknown).
uint16_t LocalPort(int fd);
// Takes one pending connection (non-blocking, close-on-exec); invalid when none is waiting.
UniqueFd AcceptTcp(int listenFd);

} // namespace sys
