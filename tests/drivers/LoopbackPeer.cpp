#include "LoopbackPeer.h"

#include "sys/Io.h"
#include "sys/Poll.h"
#include "sys/Tcp.h"

#include <sys/socket.h>
#include <time.h>

namespace testsupport {

LoopbackPeer::LoopbackPeer()
{
    // Port 0 lets the system pick a free port, which is read back into port_ so that tests can
    // connect to it.
    listener_ = sys::ListenTcp(*sys::ParseIPv4("127.0.0.1"), 0, 4);
    port_ = sys::LocalPort(listener_.get());
}

bool LoopbackPeer::accept(int timeoutMs)
{
    if (sys::WaitReadable(listener_.get(), timeoutMs) != sys::WaitResult::Ready)
        return false;
    connection_ = sys::AcceptTcp(listener_.get());
    if (connection_.valid())
        sys::SetNoDelay(connection_.get());
    return connection_.valid();
}

bool LoopbackPeer::send(const std::string& bytes)
{
    size_t sent = 0;
    // Loops until every byte has gone out; on WouldBlock it waits up to two seconds for the socket
    // to become writable, and any other status fails the send.
    while (sent < bytes.size()) {
        const sys::IoResult r =
            sys::SendSome(connection_.get(), bytes.data() + sent, int(bytes.size() - sent));
        if (r.status == sys::IoStatus::Done)
            sent += size_t(r.count);
        else if (r.status != sys::IoStatus::WouldBlock ||
                 sys::WaitWritable(connection_.get(), 2000) != sys::WaitResult::Ready)
            return false;
    }
    return true;
}

std::string LoopbackPeer::receive(int quietMs)
{
    std::string bytes;
    char buffer[4096];
    // Keeps reading until no byte arrives for quietMs or a read ends without Done, then returns
    // everything gathered.
    while (sys::WaitReadable(connection_.get(), quietMs) == sys::WaitResult::Ready) {
        const sys::IoResult r = sys::ReceiveSome(connection_.get(), buffer, sizeof buffer);
        if (r.status != sys::IoStatus::Done)
            break;
        bytes.append(buffer, size_t(r.count));
    }
    return bytes;
}

void LoopbackPeer::close(bool reset)
{
    if (reset && connection_.valid()) {
        // Linger switched on with a zero timeout makes the close abort the connection with a reset
        // instead of an orderly shutdown.
        linger l{1, 0};
        ::setsockopt(connection_.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    connection_.reset();
}

double ThreadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace testsupport
