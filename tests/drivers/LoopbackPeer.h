#pragma once

#include "sys/Fd.h"

#include <cstdint>
#include <string>

namespace testsupport {

// The far end of a TCP link under test: a real listening socket on 127.0.0.1 and the one
// connection it accepts, with waits bounded by the given time-outs.
class LoopbackPeer
{
public:
    LoopbackPeer();
    uint16_t port() const { return port_; }

    bool accept(int timeoutMs = 2000);
    bool send(const std::string& bytes);
    // Everything that arrives until nothing more comes for quietMs (or the peer closes).
    std::string receive(int quietMs = 100);
    // Closes the connection; with reset the close is abortive (RST instead of FIN).
    void close(bool reset = false);

private:
    sys::UniqueFd listener_;
    sys::UniqueFd connection_;
    uint16_t port_ = 0;
};

// CPU time the calling thread has used, in seconds.
double ThreadCpuSeconds();

} // namespace testsupport

#include "drivers/link/TcpSocket.h"

namespace testsupport {

// A TcpSocket connected to a LoopbackPeer.
struct ConnectedLink
{
    ConnectedLink()
    {
        link.setAddress("127.0.0.1");
        link.setPort(peer.port());
        link.open();
        peer.accept();
    }
    LoopbackPeer peer;
    Leuze::TcpSocket link;
};

} // namespace testsupport
