/*
 * Implements Connection as a non-blocking TCP client through the sys helpers. open() closes any
 * old socket, creates and stores a new one, sets its options, binds it, starts the connect and
 * waits at most kConnectTimeoutMs for it to complete. Setup failures are handed to
 * NotifyLinkMessage; all except the no-linger option also close the socket. A connect that times
 * out or is refused is only logged. read() and write() each make one attempt. A dropped or failed
 * link closes the socket, so isOpen() turns false and the caller can reopen it.
 */
#include "drivers/link/TcpSocket.h"

#include "drivers/link/LinkMessages.h"
#include "drivers/link/Log.h"
#include "sys/Poll.h"
#include "sys/Sleep.h"
#include "sys/Tcp.h"

#include <cerrno>
#include <cstring>

namespace Leuze {

void TcpSocket::setAddress(const char* dottedQuad)
{
    // An unparsable address leaves address_ empty, which open() rejects.
    address_ = sys::ParseIPv4(dottedQuad);
}

void TcpSocket::setPort(unsigned short port)
{
    port_ = port;
}

void TcpSocket::fail(const char* text)
{
    // The text is reported before the socket is closed.
    NotifyLinkMessage(kMessageTitle, text);
    close();
}

void TcpSocket::open()
{
    close();
    sys::UniqueFd fd = sys::CreateTcpSocket();
    if (!fd.valid()) {
        NotifyLinkMessage(kMessageTitle, "Could not create socket!");
        return;
    }
    // The socket is stored before its options are set so that fail() closes it through close().
    socket_ = std::move(fd);
    const int sock = socket_.get();
    // Closing must never wait for unsent data: a scanner that stopped reading would hold the
    // driver in close().
    if (!sys::SetNoLinger(sock))
        NotifyLinkMessage(kMessageTitle, "Could not set socket option 'do not linger on close'!");
    if (!sys::SetNonBlocking(sock))
        return fail("Could not set socket to nonblocking mode!");
    if (!sys::BindAnyLocalAddress(sock))
        return fail("Could not bind socket to a local address!");
    // The address is checked only after the socket is set up, so a bad address still creates a
    // socket and then closes it.
    if (!address_)
        return fail("Could not connect to host");

    switch (sys::StartConnect(sock, *address_, port_)) {
    case sys::ConnectStart::Connected:
        return;
    case sys::ConnectStart::Failed:
        return fail("Could not connect to host");
    case sys::ConnectStart::Pending:
        break;
    }
    // A timeout or refusal is logged at info level and never handed to the message handler, so
    // repeated reconnects do not raise boxes.
    if (!sys::FinishConnect(sock, kConnectTimeoutMs)) {
        qCInfo(lcLink, "no connection to port %u: %s", unsigned(port_), std::strerror(errno));
        close();
    }
}

void TcpSocket::close()
{
    socket_.reset();
}

int TcpSocket::write(const char* data, int length)
{
    // A closed link reports 0, meaning nothing sent, where SerialCom reports -1.
    if (!isOpen())
        return 0;
    const sys::IoResult r = sys::SendSome(socket_.get(), data, length);
    switch (r.status) {
    case sys::IoStatus::Done:
        return r.count;
    case sys::IoStatus::WouldBlock:
        return 0;
    case sys::IoStatus::Closed:
    case sys::IoStatus::Failed:
        break;
    }
    close();
    return -1;
}

int TcpSocket::read(char* buffer, int capacity)
{
    if (!isOpen())
        return 0;
    const sys::IoResult r = sys::ReceiveSome(socket_.get(), buffer, capacity);
    switch (r.status) {
    case sys::IoStatus::Done:
        return r.count;
    case sys::IoStatus::WouldBlock:
        return 0;
    case sys::IoStatus::Closed:
        // The peer's close returns 0 like an empty read; a caller tells them apart by isOpen().
        close();
        return 0;
    case sys::IoStatus::Failed:
        break;
    }
    close();
    return -1;
}

bool TcpSocket::waitReadable(int timeoutMs)
{
    if (!isOpen()) {
        // Sleeping keeps a caller's loop over a dropped link from spinning.
        sys::SleepMs(timeoutMs);
        return false;
    }
    return sys::WaitReadable(socket_.get(), timeoutMs) == sys::WaitResult::Ready;
}

} // namespace Leuze
