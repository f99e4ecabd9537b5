#pragma once

#include "drivers/link/Connection.h"
#include "sys/Fd.h"

#include <cstdint>
#include <optional>

namespace Leuze {

// TCP client link to a scanner's network interface. Non-blocking: open() waits at most
// kConnectTimeoutMs for the peer to accept, reads and writes never wait.
class TcpSocket : public Connection
{
public:
    // The scanner must accept within 1 s and 10 000 us; a peer that never does is given up.
    static constexpr int kConnectTimeoutMs = 1010;
    // Title of the message box the link's texts are shown in (LinkMessages.h).
    static constexpr const char* kMessageTitle = "TcpSocket";

    TcpSocket() = default;
    ~TcpSocket() override = default;

    // An address that is not a dotted quad makes the next open() fail with "Could not connect to
    // host".
    void setAddress(const char* dottedQuad);
    void setPort(unsigned short port);

    void open() override;
    bool isOpen() const override { return socket_.valid(); }
    void close() override;
    // Sends once: the count sent, 0 if the send would block; any failure closes the link (-1).
    int write(const char* data, int length) override;
    // Receives once: the count received, 0 when nothing waits; the peer's close closes the link
    // (0), any other failure too (-1).
    int read(char* buffer, int capacity) override;
    bool waitReadable(int timeoutMs) override;

private:
    void fail(const char* text);

    sys::UniqueFd socket_;
    std::optional<uint32_t> address_; // network byte order
    uint16_t port_ = 0;
};

} // namespace Leuze
