/*
 * Drives a LaneServer from one poll() loop on the caller's thread. Each pass calls Tick with the
 * current clock, then sleeps on the stop descriptor, the input descriptor, the optional listener
 * and every control client until one is ready or the server's NextChange time comes. Bytes from
 * each source are buffered and split into lines. executeLines runs each line through Execute and
 * sends any non-empty reply either into that client's `out` buffer or to the output sink. Clients
 * whose descriptor has been reset are dropped at the end of each pass, and Listen must succeed
 * before any client can connect.
 */
#include "twins/LaneControl.h"

#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "twins/FramedCommands.h"
#include "twins/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace twins {

namespace {

constexpr int kBacklog = 4;
// One hour. No single poll() sleep is longer than this, so a far-off NextChange still fits in an
// int of milliseconds.
constexpr int kLongestWaitMs = 3600 * 1000;

// Timeout for poll(): -1 (wait without limit) when there is no finite next change. Otherwise the
// wait is rounded up so the wake-up is never early, and clamped to 0 ... kLongestWaitMs. Example:
// until 10.0012, now 10.0 gives ceil(1.2) = 2 ms, and a time already past gives 0.
int WaitMs(double until, double now)
{
    if (!std::isfinite(until))
        return -1;
    const double ms = std::ceil((until - now) * 1000.0);
    return int(std::clamp(ms, 0.0, double(kLongestWaitMs)));
}

} // namespace

LaneControl::LaneControl(LaneServer& server, LaneServer::LineSink output)
    : server_(server), output_(std::move(output))
{
}

bool LaneControl::Listen(const LaneEndpoint& endpoint, std::string& error)
{
    listener_ = sys::ListenTcp(endpoint.address, endpoint.port, kBacklog, error);
    if (!listener_.valid())
        return false;
    // The port is read back from the socket, so a requested port 0 reports the one the system
    // picked.
    port_ = sys::LocalPort(listener_.get());
    return true;
}

void LaneControl::acceptClient()
{
    sys::UniqueFd fd = sys::AcceptTcp(listener_.get());
    if (!fd.valid())
        return;
    // A client over the limit gets one error line, sent without waiting, and its descriptor is
    // closed as `fd` leaves scope.
    if (clients_.size() >= size_t(kMaxClients)) {
        const std::string busy = "error too many control clients\n";
        sys::SendSome(fd.get(), busy.data(), int(busy.size()));
        return;
    }
    clients_.push_back(Client{std::move(fd), {}, {}, false});
}

void LaneControl::readClient(Client& client)
{
    char buffer[1024];
    const sys::IoResult r = sys::ReceiveSome(client.fd.get(), buffer, sizeof buffer);
    if (r.status == sys::IoStatus::WouldBlock)
        return;
    // End of stream or an error resets the descriptor; Run then removes this client after the
    // pass.
    if (r.status != sys::IoStatus::Done) {
        client.fd.reset();
        return;
    }
    client.in.append(buffer, size_t(r.count));
    if (!executeLines(client.in, [&client](const std::string& reply) { client.out += reply + "\n"; })) {
        client.out += "error line too long\n";
        // `closing` makes writeClient close the socket once the error line has been sent.
        client.closing = true;
    }
}

bool LaneControl::executeLines(std::string& pending, const std::function<void(const std::string&)>& reply)
{
    for (const std::string& line : TakeLines(pending)) {
        const std::string text = server_.Execute(line);
        if (!text.empty())
            reply(text);
        // Lines after a quitting command in the same batch are not executed.
        if (server_.quitRequested())
            break;
    }
    // Only an unfinished line is left in `pending` here. Once it is longer than kMaxLineBytes it
    // is discarded rather than kept growing.
    if (pending.size() <= kMaxLineBytes)
        return true;
    pending.clear();
    return false;
}

void LaneControl::writeClient(Client& client)
{
    // Sends until `out` is empty or the socket would block. Checking `fd` first makes this do
    // nothing for a client that readClient already closed.
    while (client.fd.valid() && !client.out.empty()) {
        const sys::IoResult r = sys::SendSome(client.fd.get(), client.out.data(), int(client.out.size()));
        if (r.status == sys::IoStatus::WouldBlock)
            return;
        if (r.status != sys::IoStatus::Done) {
            client.fd.reset();
            return;
        }
        client.out.erase(0, size_t(r.count));
    }
    if (client.closing && client.out.empty())
        client.fd.reset();
}

bool LaneControl::readInput(int fd, std::string& pending)
{
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // False makes Run stop polling this descriptor.
    if (n <= 0)
        return false; // the end of the input, or a terminal this process may not read
    pending.append(buffer, size_t(n));
    auto reply = [this](const std::string& text) {
        if (output_)
            output_(text);
    };
    if (!executeLines(pending, reply))
        reply("error line too long");
    return true;
}

void LaneControl::Run(int stopFd, int inputFd)
{
    std::string pendingInput;
    std::vector<pollfd> fds;
    while (!server_.quitRequested()) {
        double now = sys::Now();
        server_.Tick(now);

        fds.clear();
        fds.push_back({stopFd, POLLIN, 0});
        fds.push_back({inputFd, POLLIN, 0});
        fds.push_back({listener_.valid() ? listener_.get() : -1, POLLIN, 0});
        for (const Client& c : clients_)
            fds.push_back({c.fd.get(), short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});

        // Now() is read again because Tick may have taken time since `now`.
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), WaitMs(server_.NextChange(), sys::Now()));
        if (ready < 0 && errno != EINTR) {
            qCWarning(lcTwins, "lane control: poll failed: %s", std::strerror(errno));
            return;
        }
        // On a timeout or EINTR the loop goes round again, which runs Tick for the change that
        // came due.
        if (ready <= 0)
            continue;
        // Any event on the stop descriptor, hang-up included, ends the loop without flushing
        // client replies.
        if (fds[0].revents)
            return;
        if (fds[1].revents && !readInput(inputFd, pendingInput))
            inputFd = -1; // poll() skips negative descriptors
        if (fds[2].revents & POLLIN)
            acceptClient();
        // New clients were appended after the polled ones; only the polled ones are looked at.
        for (size_t i = 0; i + 3 < fds.size() && i < clients_.size(); ++i) {
            Client& c = clients_[i];
            if (fds[i + 3].revents & (POLLIN | POLLHUP | POLLERR))
                readClient(c);
            writeClient(c);
        }
        // Clients closed during this pass are removed only now, after the index loop, so the
        // indices into `fds` stay valid.
        clients_.erase(
            std::remove_if(clients_.begin(), clients_.end(), [](const Client& c) { return !c.fd.valid(); }),
            clients_.end());
    }
    // The "quit" reply still reaches the client that sent it.
    for (Client& c : clients_)
        writeClient(c);
}

} // namespace twins
