/*
 * Serves a simulated IP camera over HTTP from one poll loop on its own thread. The loop accepts
 * connections, reads each until a whole request has arrived, builds the answer at once and sends
 * it when the slow fault allows, then drops the connection. answer checks a request in the order
 * parse, method, path, login. Digest challenges record their nonces, so authorised accepts only
 * nonces this camera issued. Faults are copied once per loop round under mutex_; while the thread
 * runs, clients_ and nonces_ are touched only by it.
 */
#include "twins/CameraTwin.h"

#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "twins/CameraPicture.h"
#include "twins/HttpRequest.h"
#include "twins/Log.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <poll.h>

namespace twins {

namespace {

constexpr size_t kMaxNonces = 256;

std::string Md5Hex(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string Response(const char* status, const std::string& headers, const std::string& body)
{
    // The body length is stated explicitly because the client has no other way to know where a
    // binary picture ends.
    return std::string("HTTP/1.1 ") + status + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Compares without stopping at the first difference.
bool SameText(const std::string& a, const std::string& b)
{
    // Unequal sizes return false at once; equal sizes are scanned to the end, ORing the byte
    // differences together.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

CameraTwin::CameraTwin(CameraTwinOptions options) : options_(std::move(options)), faults_(options_.faults) {}

CameraTwin::~CameraTwin()
{
    closeTcp();
}

bool CameraTwin::listenTcp(const std::string& address, uint16_t port, std::string& error)
{
    listener_ = sys::ListenTcp(address, port, kMaxClients, error);
    if (!listener_.valid())
        return false;
    // Reads the bound port back from the socket, so port() reports where the camera actually
    // listens.
    port_ = sys::LocalPort(listener_.get());
    return true;
}

void CameraTwin::start()
{
    if (thread_.joinable() || !listener_.valid())
        return;
    stop_ = false;
    // Clears a wake left over from an earlier stop, which would otherwise end the new loop in its
    // first poll.
    wake_.Clear();
    thread_ = std::thread([this] { run(); });
}

void CameraTwin::stop()
{
    stop_ = true;
    // The signal wakes the poll at once instead of after its timeout of up to one second.
    wake_.Signal();
    if (thread_.joinable())
        thread_.join();
}

void CameraTwin::closeTcp()
{
    // The thread is joined before clients_ and the listener are released, so nothing still polls
    // them.
    stop();
    clients_.clear();
    listener_.reset();
}

void CameraTwin::setFaults(const CameraFaults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

CameraFaults CameraTwin::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

std::string CameraTwin::challenge()
{
    if (options_.basicLogin)
        return std::string("WWW-Authenticate: Basic realm=\"") + kRealm + "\"\r\n";
    // The counter, the time and the object's address make each nonce differ from earlier ones and
    // from other cameras' nonces.
    const std::string nonce = Md5Hex(std::to_string(++nonceCounter_) + ":" + std::to_string(sys::Now()) +
                                     ":" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    // When 256 nonces are held, the whole set is forgotten, so a client still answering an older
    // challenge gets a new 401.
    if (nonces_.size() >= kMaxNonces)
        nonces_.clear();
    nonces_.insert(nonce);
    return std::string("WWW-Authenticate: Digest realm=\"") + kRealm + "\", qop=\"auth\", nonce=\"" + nonce +
           "\", algorithm=MD5\r\n";
}

bool CameraTwin::authorised(const std::string& method, const std::string& target,
                            const std::string& authorization)
{
    if (options_.basicLogin) {
        const QByteArray login =
            QByteArray::fromStdString(options_.user + ":" + options_.password).toBase64();
        // For a basic login, the header must equal "Basic " followed by base64 of user:password,
        // compared as whole text.
        return SameText(authorization, "Basic " + login.toStdString());
    }
    const auto p = http::ParseDigest(authorization);
    if (!p)
        return false;
    auto get = [&](const char* name) {
        const auto it = p->find(name);
        return it == p->end() ? std::string() : it->second;
    };
    const std::string nonce = get("nonce");
    // A missing field reads as empty, so a header without a nonce, username, realm or uri fails
    // here. The uri must match the request target exactly.
    if (get("username") != options_.user || get("realm") != kRealm || get("uri") != target ||
        !nonces_.count(nonce))
        return false;
    const std::string algorithm = get("algorithm");
    // A missing algorithm field counts as MD5.
    if (!algorithm.empty() && algorithm != "MD5")
        return false;
    const std::string ha1 = Md5Hex(options_.user + ":" + kRealm + ":" + options_.password);
    const std::string ha2 = Md5Hex(method + ":" + target);
    const std::string qop = get("qop");
    std::string expected;
    // With qop auth the expected response is MD5(HA1:nonce:nc:cnonce:auth:HA2), and without qop it
    // is MD5(HA1:nonce:HA2). Any other qop is refused.
    if (qop == "auth")
        expected = Md5Hex(ha1 + ":" + nonce + ":" + get("nc") + ":" + get("cnonce") + ":auth:" + ha2);
    else if (qop.empty())
        expected = Md5Hex(ha1 + ":" + nonce + ":" + ha2);
    else
        return false;
    return SameText(get("response"), expected);
}

std::string CameraTwin::answer(const std::string& head, const CameraFaults& faults)
{
    const http::ParseResult parsed = http::ParseRequest(head);
    if (parsed.status != http::ParseStatus::Complete)
        return Response("400 Bad Request", "", "");
    const http::Request& r = parsed.request;
    if (r.method != "GET")
        return Response("405 Method Not Allowed", "Allow: GET\r\n", "");
    if (r.target != options_.snapshotPath)
        return Response("404 Not Found", "", "");
    if (!authorised(r.method, r.target, r.header("authorization"))) {
        // Only attempts that carried credentials count as refused. The first bare request of a
        // digest handshake, which just fetches a challenge, is not counted.
        if (!r.header("authorization").empty())
            ++refused_;
        return Response("401 Unauthorized", challenge(), "");
    }
    std::string body;
    if (faults.garbage) {
        // The garbage body is 2048 fixed bytes, byte i being (i*131+7) mod 251, and is not counted
        // as a served snapshot.
        body.assign(2048, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = char((i * 131 + 7) % 251);
    } else {
        // The picture is taken at answer time, not when a slow answer finally leaves. served_
        // counts it even when libjpeg failed and the body is empty.
        body = camera::SnapshotJpeg(options_.number, sys::Now());
        ++served_;
    }
    return Response("200 OK", "Content-Type: image/jpeg\r\n", body);
}

void CameraTwin::accept(const CameraFaults& faults)
{
    for (;;) {
        sys::UniqueFd fd = sys::AcceptTcp(listener_.get());
        if (!fd.valid())
            return;
        if (faults.refuse || int(clients_.size()) >= kMaxClients)
            continue; // closed unanswered
        Client client;
        client.fd = std::move(fd);
        clients_.push_back(std::move(client));
    }
}

bool CameraTwin::read(Client& client, const CameraFaults& faults)
{
    char buffer[2048];
    for (;;) {
        // Reads until the socket would block, so one readiness report drains everything queued.
        const sys::IoResult r = sys::ReceiveSome(client.fd.get(), buffer, sizeof buffer);
        if (r.status == sys::IoStatus::WouldBlock)
            break;
        if (r.status != sys::IoStatus::Done)
            return false; // closed or failed
        client.in.append(buffer, size_t(r.count));
    }
    // Bytes after the request are still read but never answered, so there is one request per
    // connection.
    if (client.answered)
        return true;
    const http::ParseResult parsed = http::ParseRequest(client.in);
    if (parsed.status == http::ParseStatus::Incomplete)
        return true;
    // A complete request is cut to its consumed bytes. A malformed one is passed whole, and
    // answer's own parse turns it into 400.
    client.out = answer(client.in.substr(0, parsed.status == http::ParseStatus::Complete ? parsed.consumed
                                                                                         : client.in.size()),
                        faults);
    client.answered = true;
    // For example, slowMs 1500 holds the prepared answer back 1.5 s.
    client.answerAt = sys::Now() + faults.slowMs / 1000.0;
    return true;
}

void CameraTwin::run()
{
    while (!stop_) {
        const CameraFaults faults = this->faults();
        std::vector<pollfd> fds;
        // Slot 0 is the wake event and slot 1 the listener; client i sits at slot i + 2.
        fds.push_back({wake_.fd(), POLLIN, 0});
        fds.push_back({listener_.get(), POLLIN, 0});
        const double now = sys::Now();
        double until = now + 1.0;
        for (const Client& c : clients_) {
            short events = POLLIN;
            // Writability is asked for only once an answer is due; otherwise the timeout shrinks
            // to the earliest pending answer. For example, 0.2003 s away gives ceil(200.3) = 201
            // ms.
            if (c.answered && c.answerAt <= now)
                events |= POLLOUT;
            else if (c.answered)
                until = std::min(until, c.answerAt);
            fds.push_back({c.fd.get(), events, 0});
        }
        const int timeoutMs = std::max(0, int(std::ceil((until - now) * 1000.0)));
        if (::poll(fds.data(), nfds_t(fds.size()), timeoutMs) < 0 && errno != EINTR) {
            qCWarning(lcTwins, "camera %d: poll failed", options_.number);
            return;
        }
        // A stop request or a wake ends the loop before any client is served.
        if (stop_ || (fds[0].revents & POLLIN))
            break;
        if (fds[1].revents & POLLIN)
            accept(faults);
        std::vector<bool> keep(clients_.size(), true);
        // Clients accepted in this round have no poll slot yet, hence the second bound; they are
        // polled in the next round.
        for (size_t i = 0; i < clients_.size() && i + 2 < fds.size(); ++i) {
            Client& c = clients_[i];
            const short revents = fds[i + 2].revents;
            if ((revents & (POLLIN | POLLHUP | POLLERR)) && !read(c, faults)) {
                keep[i] = false;
                continue;
            }
            // Sends what the socket takes and remembers how far it got, so a partial write resumes
            // in a later round.
            if (c.answered && c.answerAt <= sys::Now() && c.sent < c.out.size()) {
                const sys::IoResult r =
                    sys::SendSome(c.fd.get(), c.out.data() + c.sent, int(c.out.size() - c.sent));
                if (r.status == sys::IoStatus::Done)
                    c.sent += size_t(r.count);
                else if (r.status != sys::IoStatus::WouldBlock)
                    keep[i] = false;
            }
            if (c.answered && c.sent >= c.out.size())
                keep[i] = false; // answered: the connection closes
        }
        // Erases from the back so the remaining indices of keep still match clients_.
        for (size_t i = clients_.size(); i-- > 0;)
            if (!keep[i])
                clients_.erase(clients_.begin() + long(i));
    }
}

} // namespace twins
