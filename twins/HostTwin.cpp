/*
 * Drives the host twin as one poll loop. Steps come from a script deque or from lines typed on an
 * input descriptor and parsed with host::ParseStep. startStep runs each step: those that finish at
 * once are counted, while an await, sleep or lane step becomes active_ and is checked on every
 * wake against its deadline. Between steps the loop does three things: it receives status
 * datagrams (onStatus, which also marks an awaited status as met), it polls the result file by its
 * stat signature, and it drives a nonblocking lane control request. Every outcome leaves as one
 * compact JSON line through the sink.
 */
#include "twins/HostTwin.h"

#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "sys/Udp.h"
#include "twins/FramedCommands.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace twins {

namespace {

constexpr int kMaxDatagram = 2048;
constexpr int kShownBytes = 128;
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr char kCommandFileName[] = "TestCmd.flag";
constexpr char kResultFileName[] = "TestResult.flag";

// Milliseconds to a tenth, seconds to a millisecond: what a reader of the log can use.
double Ms(double seconds)
{
    // Example: 0.01234 s gives round(123.4) / 10 = 12.3 ms.
    return std::round(seconds * 10000.0) / 10.0;
}

double RoundedSeconds(double seconds)
{
    // Example: 0.12345 s gives round(123.45) / 1000 = 0.123 s.
    return std::round(seconds * 1000.0) / 1000.0;
}

std::string AddressText(uint32_t address, uint16_t port)
{
    // inet_ntop reads the address in the byte order it is stored in, and INET_ADDRSTRLEN fits the
    // longest dotted quad; the port is appended as the number passed in.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

HostTwin::HostTwin(HostTwinOptions options, LineSink output)
    : options_(std::move(options)), output_(std::move(output))
{
}

HostTwin::~HostTwin() = default;

bool HostTwin::Open(std::string& error)
{
    const auto listen = sys::ParseIPv4(options_.listen.address.c_str());
    const auto station = sys::ParseIPv4(options_.station.address.c_str());
    const auto lane = sys::ParseIPv4(options_.lane.address.c_str());
    // All three addresses are checked before anything is bound, so a bad station or lane address
    // fails Open without leaving a bound socket.
    if (!listen || !station || !lane) {
        // The message names the first address that failed, in the order listen, station, lane.
        error = "not an IPv4 address: " + (!listen    ? options_.listen.address
                                           : !station ? options_.station.address
                                                      : options_.lane.address);
        return false;
    }
    socket_ = sys::BindUdp(*listen, options_.listen.port);
    if (!socket_.valid()) {
        error = "cannot bind to " + options_.listen.text() + ": " + std::strerror(errno);
        return false;
    }
    station_ = *station;
    lane_ = *lane;
    // A result file left from before is not this run's result.
    resultSeen_ = resultSignature();
    return true;
}

uint16_t HostTwin::port() const
{
    // 0 before Open or after a failed bind; otherwise the port read back from the bound socket.
    return socket_.valid() ? sys::LocalPort(socket_.get()) : 0;
}

QJsonObject HostTwin::Description() const
{
    QJsonObject o;
    // Uses the port from port(), read from the socket, rather than the configured one.
    o[QStringLiteral("listen")] = Q(LaneEndpoint{options_.listen.address, port()}.text());
    o[QStringLiteral("station")] = Q(options_.station.text());
    o[QStringLiteral("lane")] = Q(options_.lane.text());
    o[QStringLiteral("folder")] = Q(options_.folder);
    return o;
}

std::string HostTwin::commandPath() const
{
    return options_.folder + "/" + kCommandFileName;
}

std::string HostTwin::resultPath() const
{
    return options_.folder + "/" + kResultFileName;
}

void HostTwin::emitEvent(const QJsonObject& event)
{
    // With no sink the events are dropped.
    if (output_)
        output_(QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString());
}

int HostTwin::RunScript(std::vector<std::pair<int, host::Step>> steps, int stopFd)
{
    // Replaces whatever was queued; run takes the steps from the front.
    steps_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    // An input descriptor of -1 is skipped by poll, so a script reads no typed lines.
    return run(stopFd, -1, true);
}

int HostTwin::RunInteractive(int stopFd, int inputFd)
{
    return run(stopFd, inputFd, false);
}

int HostTwin::run(int stopFd, int inputFd, bool script)
{
    std::string pendingInput;
    int completed = 0;
    int typedLine = 0;
    // Due at once, so the first pass polls the result file before waiting.
    nextResultPoll_ = sys::Now();

    // A failed step ends a script; a typed one is reported and the twin goes on.
    auto failed = [&](const Active& a, const std::string& reason) {
        QJsonObject e;
        e[QStringLiteral("event")] = script ? QStringLiteral("failed") : QStringLiteral("error");
        if (script)
            e[QStringLiteral("line")] = a.line;
        e[QStringLiteral("step")] = Q(a.step.text);
        e[QStringLiteral("reason")] = Q(reason);
        emitEvent(e);
        // The return value tells run to return 1, which happens only in script mode.
        return script;
    };

    for (;;) {
        // Steps that finish on start (datagram, command file, quit) are drained in one go.
        // Draining stops at the first step that must wait, at quit, or when the queue is empty.
        while (!active_ && !steps_.empty() && !quit_) {
            Active a;
            a.line = steps_.front().first;
            a.step = std::move(steps_.front().second);
            steps_.pop_front();
            a.started = sys::Now();
            // onStatus compares statuses_ with this count, so only datagrams counted after the
            // step began can meet an await.
            a.statusesAtStart = statuses_;
            std::string failure;
            const bool ended = startStep(a, failure);
            if (!failure.empty()) {
                if (failed(a, failure))
                    return 1;
            } else if (ended) {
                ++completed;
            } else {
                active_ = std::move(a);
            }
        }
        // In interactive mode an empty queue keeps the loop waiting for input; only quit or the
        // stop descriptor ends it.
        if (quit_ || (script && !active_ && steps_.empty())) {
            if (script) {
                QJsonObject e;
                e[QStringLiteral("event")] = QStringLiteral("done");
                e[QStringLiteral("steps")] = completed;
                emitEvent(e);
            }
            return 0;
        }

        double now = sys::Now();
        // wake is the earliest of three times: the next result poll, the active step's deadline,
        // and the moment a silence falls due. The deadline stays infinity for steps that set none.
        double wake = nextResultPoll_;
        if (active_)
            wake = std::min(wake, active_->deadline);
        if (!silent_ && lastStatusAt_ >= 0)
            wake = std::min(wake, lastStatusAt_ + options_.silenceS);
        // Rounded up so poll never wakes just short of the deadline, and capped at 1000 ms.
        // Example: a wake 0.2504 s ahead gives ceil(250.4) = 251 ms; a wake already past gives 0.
        const int timeoutMs = int(std::clamp(std::ceil((wake - now) * 1000.0), 0.0, 1000.0));

        short laneEvents = 0;
        // While not connected or while bytes remain to send, poll waits for writability, which is
        // how a nonblocking connect reports completion; after that it waits for the reply.
        if (laneRequest_)
            laneEvents = short(!laneRequest_->connected || !laneRequest_->out.empty() ? POLLOUT : POLLIN);
        // Slots not in use hold -1, which poll skips, so one four-entry array serves every mode.
        pollfd fds[4] = {{stopFd, POLLIN, 0},
                         {socket_.get(), POLLIN, 0},
                         {inputFd, POLLIN, 0},
                         {laneRequest_ ? laneRequest_->fd.get() : -1, laneEvents, 0}};
        const int ready = ::poll(fds, 4, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "lanesim host: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        // The stop descriptor takes precedence over everything else ready in the same pass; a
        // stopped script counts as failed.
        if (ready > 0 && fds[0].revents)
            return script ? 1 : 0;
        if (ready > 0 && fds[1].revents)
            receiveDatagrams();
        if (ready > 0 && fds[2].revents) {
            char buffer[4096];
            const ssize_t n = ::read(inputFd, buffer, sizeof buffer);
            if (n > 0) {
                pendingInput.append(buffer, size_t(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                inputFd = -1; // the end of the input; poll() skips negative descriptors
                // The appended newline gives a last line typed without an end its end, so that
                // line is still parsed.
                pendingInput += '\n';
            }
            for (const std::string& line : TakeLines(pendingInput)) {
                // typedLine counts every line taken, whether it parses or not.
                ++typedLine;
                std::string error;
                std::optional<host::Step> step = host::ParseStep(line, error);
                if (step) {
                    steps_.emplace_back(typedLine, std::move(*step));
                } else if (!error.empty()) {
                    QJsonObject e;
                    e[QStringLiteral("event")] = QStringLiteral("error");
                    e[QStringLiteral("step")] = Q(line);
                    e[QStringLiteral("reason")] = Q(error);
                    emitEvent(e);
                }
            }
            // A partial line that grows past 64 KiB without an end is dropped, which bounds the
            // buffer.
            if (pendingInput.size() > kMaxLineBytes)
                pendingInput.clear();
        }

        now = sys::Now();
        if (now >= nextResultPoll_)
            pollResultFile(now);
        // silent_ limits this to once per silence, and onStatus clears it again. Because
        // lastStatusAt_ starts at -1, nothing is reported before the first status.
        if (!silent_ && lastStatusAt_ >= 0 && now - lastStatusAt_ >= options_.silenceS) {
            silent_ = true;
            QJsonObject e;
            e[QStringLiteral("event")] = QStringLiteral("silence");
            e[QStringLiteral("clock")] = now;
            e[QStringLiteral("sinceMs")] = Ms(now - lastStatusAt_);
            emitEvent(e);
        }
        if (!active_)
            continue;

        Active& a = *active_;
        std::string failure;
        bool done = false;
        switch (a.step.kind) {
        case host::StepKind::AwaitStatus:
            // met is set by onStatus when a datagram counted after the step began satisfies every
            // condition.
            done = a.met;
            break;
        case host::StepKind::AwaitResult:
            // resultsAwaited_ is raised both here and by writeCommandFile. An await is therefore
            // answered only by a result counted after the last await or command file.
            done = results_ > resultsAwaited_;
            if (done)
                resultsAwaited_ = results_;
            break;
        case host::StepKind::Sleep:
            // A sleep never fails; it only ends at its deadline.
            done = now >= a.deadline;
            break;
        case host::StepKind::Lane:
            // The lane request moves only when its descriptor reported an event in this poll.
            if (ready > 0 && fds[3].revents)
                progressLane(fds[3].revents, failure, done);
            break;
        default:
            // Kinds that finish in startStep never become active; if one does, it ends here.
            done = true;
            break;
        }
        // Example: an await with "within 2" started at 10.0 fails once now reaches 12.0, unless
        // its status came first. Sleeps are excluded because reaching the deadline is their
        // success.
        if (!done && failure.empty() && now >= a.deadline && a.step.kind != host::StepKind::Sleep)
            failure = "not within " + QString::number(a.deadline - a.started).toStdString() + " s";
        if (!failure.empty()) {
            // The lane request is discarded along with the failed step.
            laneRequest_.reset();
            // The step is moved out before active_ is reset, so failed() still has its line and
            // text.
            const Active ended = std::move(*active_);
            active_.reset();
            if (failed(ended, failure))
                return 1;
        } else if (done) {
            QJsonObject e;
            if (a.step.kind == host::StepKind::Lane) {
                e[QStringLiteral("event")] = QStringLiteral("lane");
                e[QStringLiteral("reply")] = Q(laneReply_);
            } else {
                e[QStringLiteral("event")] = a.step.kind == host::StepKind::Sleep ? QStringLiteral("slept")
                                                                                  : QStringLiteral("awaited");
                // Measured from started, which run takes just before startStep; e.g. 0.25 s for an
                // await answered a quarter second later.
                e[QStringLiteral("seconds")] = RoundedSeconds(now - a.started);
            }
            e[QStringLiteral("step")] = Q(a.step.text);
            emitEvent(e);
            laneRequest_.reset();
            active_.reset();
            ++completed;
        }
    }
}

bool HostTwin::startStep(Active& a, std::string& failure)
{
    const host::Step& step = a.step;
    QJsonObject e;
    e[QStringLiteral("step")] = Q(step.text);
    switch (step.kind) {
    case host::StepKind::Datagram: {
        const sys::IoResult r = sys::SendDatagram(socket_.get(), station_, options_.station.port,
                                                  step.datagram.data(), int(step.datagram.size()));
        if (r.status != sys::IoStatus::Done) {
            failure = "cannot send to " + options_.station.text() + ": " + std::strerror(errno);
            return true;
        }
        e[QStringLiteral("event")] = QStringLiteral("sent");
        if (step.code >= 0)
            e[QStringLiteral("code")] = step.code;
        e[QStringLiteral("bytes")] = Q(host::Hex(step.datagram));
        emitEvent(e);
        return true;
    }
    case host::StepKind::CommandFile: {
        if (!writeCommandFile(step, failure))
            return true;
        QJsonObject keys;
        // The event lists the entries as given; QJsonObject keeps the last value of a repeated
        // key.
        for (const auto& [key, value] : step.entries)
            keys[key] = value;
        e[QStringLiteral("event")] = QStringLiteral("command-file");
        e[QStringLiteral("path")] = Q(commandPath());
        e[QStringLiteral("keys")] = keys;
        emitEvent(e);
        return true;
    }
    case host::StepKind::RemoveCommandFile: {
        const std::string path = commandPath();
        // A file that is already missing is no failure, so "cmdfile none" can run twice.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            failure = "cannot remove " + path + ": " + std::strerror(errno);
            return true;
        }
        e[QStringLiteral("event")] = QStringLiteral("command-file");
        e[QStringLiteral("path")] = Q(path);
        e[QStringLiteral("removed")] = true;
        emitEvent(e);
        return true;
    }
    case host::StepKind::AwaitStatus:
    case host::StepKind::AwaitResult:
    case host::StepKind::Sleep:
        // Example: an await started at 5.0 with 60 seconds gets a deadline of 65.0, which run
        // compares with the clock on every wake.
        a.deadline = a.started + step.seconds;
        // A result already waiting, or a sleep of 0, ends in the loop without waiting.
        return false;
    case host::StepKind::Lane: {
        LaneRequest request;
        request.fd = sys::CreateTcpSocket();
        if (!request.fd.valid() || !sys::SetNonBlocking(request.fd.get())) {
            failure = std::string("cannot make a socket: ") + std::strerror(errno);
            return true;
        }
        const sys::ConnectStart start = sys::StartConnect(request.fd.get(), lane_, options_.lane.port);
        if (start == sys::ConnectStart::Failed) {
            failure = "cannot connect to the lane at " + options_.lane.text() + ": " + std::strerror(errno);
            return true;
        }
        // A nonblocking connect may finish at once or stay in progress. If it stays in progress,
        // progressLane completes it once poll reports the socket writable.
        request.connected = start == sys::ConnectStart::Connected;
        // The request goes out as one newline-ended line, and the reply is read back the same way.
        request.out = step.laneLine + "\n";
        laneRequest_ = std::move(request);
        // Cleared so that each lane step reports only the reply to its own request.
        laneReply_.clear();
        // The limit of a lane step comes from the options, not from the step.
        a.deadline = a.started + options_.laneTimeoutS;
        return false;
    }
    case host::StepKind::Quit:
        // run returns after this pass, and any steps queued later are not run.
        quit_ = true;
        return true;
    }
    return true;
}

void HostTwin::progressLane(short revents, std::string& failure, bool& done)
{
    LaneRequest& r = *laneRequest_;
    if (!r.connected) {
        // Reached only after poll reported an event on the descriptor, when the outcome of the
        // connect is known.
        if (!sys::FinishConnect(r.fd.get(), 0)) {
            failure = "cannot connect to the lane at " + options_.lane.text() + ": " + std::strerror(errno);
            return;
        }
        r.connected = true;
    }
    // Sends as much as the socket takes. On WouldBlock the rest waits for the next POLLOUT, which
    // run keeps asking for while out is not empty.
    while (!r.out.empty()) {
        const sys::IoResult w = sys::SendSome(r.fd.get(), r.out.data(), int(r.out.size()));
        if (w.status == sys::IoStatus::WouldBlock)
            return;
        if (w.status != sys::IoStatus::Done) {
            failure = "the lane's control socket failed";
            return;
        }
        r.out.erase(0, size_t(w.count));
    }
    // Reading waits for POLLIN, a hang-up or an error; a pass woken only for writing stops after
    // sending.
    if (!(revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    char buffer[1024];
    for (;;) {
        const sys::IoResult rd = sys::ReceiveSome(r.fd.get(), buffer, sizeof buffer);
        if (rd.status == sys::IoStatus::WouldBlock)
            return;
        if (rd.status != sys::IoStatus::Done) {
            failure = "the lane closed its control socket without a reply";
            return;
        }
        r.in.append(buffer, size_t(rd.count));
        // Only the first line counts as the reply; any bytes after it are ignored.
        const size_t end = r.in.find('\n');
        if (end != std::string::npos) {
            laneReply_ = r.in.substr(0, end);
            // A CRLF ending is treated as a plain line end.
            if (!laneReply_.empty() && laneReply_.back() == '\r')
                laneReply_.pop_back();
            // rfind from position 0 tests for a prefix: "error: no lane" fails the step, "ok
            // error" does not.
            if (laneReply_.rfind("error", 0) == 0)
                failure = "the lane replied: " + laneReply_;
            else
                done = true;
            return;
        }
        // A reply that passes 64 KiB without a newline fails the step instead of growing without
        // bound.
        if (r.in.size() > kMaxLineBytes) {
            failure = "the lane's reply has no line end";
            return;
        }
    }
}

bool HostTwin::writeCommandFile(const host::Step& step, std::string& failure)
{
    const std::string path = commandPath();
    // Written beside its name and renamed, so that the station never reads half of it.
    const std::string temporary = path + ".part";
    const QByteArray text = host::CommandFileText(step.entries);
    QFile file(QString::fromLocal8Bit(temporary));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        failure = "cannot write " + temporary + ": " + file.errorString().toStdString();
        file.remove();
        return false;
    }
    file.close();
    // POSIX rename replaces an existing command file in one step within one filesystem.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = "cannot rename " + temporary + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // A new vehicle: an earlier result no longer answers an await.
    resultsAwaited_ = results_;
    return true;
}

void HostTwin::receiveDatagrams()
{
    uint8_t buffer[kMaxDatagram];
    for (;;) {
        uint32_t address = 0;
        uint16_t port = 0;
        const sys::IoResult r = sys::ReceiveDatagram(socket_.get(), buffer, sizeof buffer, &address, &port);
        // Reads until the socket has nothing more (or fails), so one wake drains every queued
        // datagram.
        if (r.status != sys::IoStatus::Done)
            return;
        const double now = sys::Now();
        // The count is capped at the buffer size before the span is built.
        const auto bytes = std::span<const uint8_t>(buffer, size_t(std::min(r.count, kMaxDatagram)));
        // A datagram cut to the buffer is longer than a status and decodes to none.
        if (const std::optional<host::Status> status = host::DecodeStatus(bytes)) {
            onStatus(*status, AddressText(address, port), now);
            continue;
        }
        QJsonObject e;
        e[QStringLiteral("event")] = QStringLiteral("bad-status");
        e[QStringLiteral("clock")] = now;
        e[QStringLiteral("from")] = Q(AddressText(address, port));
        // size is the received count; bytes shows at most the first 128 of it.
        e[QStringLiteral("size")] = r.count;
        e[QStringLiteral("bytes")] = Q(host::Hex(bytes.first(std::min<size_t>(bytes.size(), kShownBytes))));
        emitEvent(e);
    }
}

void HostTwin::onStatus(const host::Status& status, const std::string& from, double now)
{
    ++statuses_;
    // The first status has a gap of 0. Example: statuses at 1.00, 1.05 and 1.30 s give gaps of 50
    // and 250 ms.
    const double gap = lastStatusAt_ >= 0 ? now - lastStatusAt_ : 0;
    // maxGapS_ gathers the longest gap among datagrams that were not shown and is reset after each
    // status line, so maxGapMs covers the stretch since the previous line.
    maxGapS_ = std::max(maxGapS_, gap);
    lastStatusAt_ = now;
    // The first datagram after a silence is shown too, with the gap that ended it.
    const bool resumed = std::exchange(silent_, false);
    // A line is emitted for the first status, after a silence, or when the content or sender
    // changes; repeats only update the counters and gaps.
    if (resumed || !lastStatus_ || *lastStatus_ != status || from != lastFrom_) {
        QJsonObject e = host::StatusJson(status);
        e[QStringLiteral("event")] = QStringLiteral("status");
        e[QStringLiteral("clock")] = now;
        e[QStringLiteral("from")] = Q(from);
        e[QStringLiteral("gapMs")] = Ms(gap);
        e[QStringLiteral("maxGapMs")] = Ms(maxGapS_);
        e[QStringLiteral("datagrams")] = double(statuses_);
        emitEvent(e);
        maxGapS_ = 0;
    }
    lastStatus_ = status;
    lastFrom_ = from;
    // Once met, later datagrams cannot clear it. Each status is tested whole against all the
    // conditions, so an empty list is met by the first datagram after the start.
    if (active_ && active_->step.kind == host::StepKind::AwaitStatus && !active_->met &&
        statuses_ > active_->statusesAtStart) {
        active_->met = std::all_of(active_->step.conditions.begin(), active_->step.conditions.end(),
                                   [&](const host::Condition& c) { return c.HoldsFor(status); });
    }
}

HostTwin::FileSignature HostTwin::resultSignature() const
{
    struct stat st
    {
    };
    // A missing file gives the default signature, which equals the signature of a file already
    // seen missing.
    if (::stat(resultPath().c_str(), &st) != 0)
        return {};
    // A file replaced by rename shows a new inode, and one rewritten in place shows a new time or
    // size, so either counts as a new result.
    return FileSignature{true, st.st_ino, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                         (long long)st.st_size};
}

void HostTwin::pollResultFile(double now)
{
    // The next poll is scheduled first, so the early returns below keep the period.
    nextResultPoll_ = now + options_.resultPollS;
    const FileSignature signature = resultSignature();
    // An unchanged signature, including a file still missing, means nothing new.
    if (signature == resultSeen_)
        return;
    resultSeen_ = signature;
    // A disappearance only updates the signature and raises no event.
    if (!signature.exists)
        return;
    QFile file(QString::fromLocal8Bit(resultPath()));
    if (!file.open(QIODevice::ReadOnly))
        return; // gone again between the look and the read; the next poll tells
    const QByteArray bytes = file.readAll();
    const host::ResultFile result = host::ReadResultFile(bytes);
    // Every changed file that can be opened counts as a result, even when ReadResultFile lists
    // problems.
    ++results_;
    QJsonObject e;
    e[QStringLiteral("event")] = QStringLiteral("result");
    e[QStringLiteral("clock")] = now;
    e[QStringLiteral("path")] = Q(resultPath());
    e[QStringLiteral("text")] = result.lines.join(QLatin1Char('\n'));
    e[QStringLiteral("values")] = result.values;
    e[QStringLiteral("problems")] = QJsonArray::fromStringList(result.problems);
    emitEvent(e);
}

} // namespace twins
