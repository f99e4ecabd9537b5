/*
 * Runs the UDP exchange with the control host: start binds the socket for commands and starts a
 * timer that sends status datagrams to the configured host. Incoming datagrams pass through take,
 * which refuses every sender but the host and queues the rest, then readPendingDatagrams decodes
 * and dispatches them one at a time. running_ keeps a nested event loop from starting a second
 * command, a QPointer stops the loop once an operation has deleted the link, and closing_ ends the
 * queue after the exit command. logRefusal limits refusal warnings to one a second.
 */
#include "remote/RemoteLink.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "remote/Log.h"
#include "sys/Clock.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <span>

namespace remote {

namespace {

// A flood of foreign datagrams must not flood the log as well.
constexpr double kRefusalLogIntervalS = 1.0;

bool IsPort(int port, int lowest)
{
    // Lowest is 0 for the local port, where the system picks a free port, and 1 for the host,
    // since port 0 is no destination.
    return port >= lowest && port <= 65535;
}

QString Endpoint(const QString& address, int port)
{
    return QStringLiteral("%1:%2").arg(address).arg(port);
}

} // namespace

LinkSettings ReadLinkSettings()
{
    namespace user = config::keys::user;
    return LinkSettings{config::SettingText(user::LocalIP), config::SettingInt(user::LocalPort),
                        config::SettingText(user::ServerIP), config::SettingInt(user::ServerPort)};
}

RemoteLink::RemoteLink(StationOperations& operations, StatusSource& status, QObject* parent)
    : QObject(parent), operations_(operations), status_(status), socket_(new QUdpSocket(this)),
      sender_(new QTimer(this))
{
    // A precise timer keeps the 100 ms status rhythm close to its interval.
    sender_->setTimerType(Qt::PreciseTimer);
    connect(sender_, &QTimer::timeout, this, &RemoteLink::UdpSenderData);
}

RemoteLink::~RemoteLink() = default;

LinkStart RemoteLink::start(const LinkSettings& settings, int sendIntervalMs)
{
    LinkStart result;
    QStringList problems;

    const QHostAddress local(settings.localIp);
    // Not shared: a second program bound to the same port would silently take the commands away.
    if (!local.isNull() && IsPort(settings.localPort, 0) &&
        socket_->bind(local, quint16(settings.localPort), QAbstractSocket::DontShareAddress)) {
        // Connected only once bound, so a failed bind means no command is ever read.
        connect(socket_, &QUdpSocket::readyRead, this, &RemoteLink::readPendingDatagrams);
        listening_ = true;
        qCInfo(lcRemote).noquote() << "listening for commands on"
                                   << Endpoint(settings.localIp, socket_->localPort());
    } else {
        qCWarning(lcRemote).noquote()
            << "cannot listen for commands on" << Endpoint(settings.localIp, settings.localPort) << "-"
            << (local.isNull()                   ? QStringLiteral("not an IP address")
                : !IsPort(settings.localPort, 0) ? QStringLiteral("not a port")
                                                 : socket_->errorString());
        problems << QStringLiteral("控制指令端口%1绑定失败，无法接收控制主机指令！")
                        .arg(Endpoint(settings.localIp, settings.localPort));
    }

    server_ = QHostAddress(settings.serverIp);
    // Without a usable host address sending_ stays false, which also makes take refuse every
    // datagram.
    if (!server_.isNull() && IsPort(settings.serverPort, 1)) {
        serverPort_ = quint16(settings.serverPort);
        sending_ = true;
    } else {
        // Without a valid control host address no command is accepted either.
        qCWarning(lcRemote).noquote()
            << "control host address not usable:" << Endpoint(settings.serverIp, settings.serverPort);
        problems << QStringLiteral("控制主机地址%1无效，无法发送状态数据！")
                        .arg(Endpoint(settings.serverIp, settings.serverPort));
    }

    result.listening = listening_;
    result.sending = sending_;
    result.problem = problems.join(QLatin1Char(' '));
    // Started even when sending is off; each tick then returns at once. When the bind failed,
    // writing from the unbound socket binds it to any port.
    sender_->start(sendIntervalMs);
    return result;
}

bool RemoteLink::listening() const
{
    return listening_;
}

quint16 RemoteLink::localPort() const
{
    // A bind to port 0 reports here the port the system chose.
    return listening_ ? socket_->localPort() : 0;
}

void RemoteLink::logRefusal(const QHostAddress& sender, quint16 senderPort)
{
    ++refused_;
    const double now = sys::Now();
    // lastRefusalLog_ starts far in the past, so the first refusal is always logged; refusals at
    // 0.0, 0.3, 0.6 and 1.1 s log the first and, at 1.1 s, a note with "2 more".
    if (now - lastRefusalLog_ < kRefusalLogIntervalS) {
        ++refusalsNotLogged_;
        return;
    }
    lastRefusalLog_ = now;
    QString note = QStringLiteral("datagram from %1 refused: commands are taken from %2 only")
                       .arg(Endpoint(sender.toString(), senderPort), server_.toString());
    if (refusalsNotLogged_)
        note += QStringLiteral(" (%1 more refused since the last note)").arg(refusalsNotLogged_);
    qCWarning(lcRemote).noquote() << note;
    refusalsNotLogged_ = 0;
}

void RemoteLink::take(const QByteArray& data, const QHostAddress& sender, quint16 senderPort)
{
    qCDebug(lcRemoteDatagrams).noquote()
        << "Srv :" << Endpoint(sender.toString(), senderPort) << data.toHex(' ');
    // IPv4-mapped IPv6 senders compare equal to the plain IPv4 host address.
    if (!sending_ || !sender.isEqual(server_, QHostAddress::ConvertV4MappedToIPv4)) {
        logRefusal(sender, senderPort);
        return;
    }
    // After the exit, datagrams from the host are read and discarded without a log line.
    if (closing_)
        return;
    // At 64 waiting commands each further one is dropped and logged.
    if (waiting_.size() >= size_t(kMaxWaitingCommands)) {
        qCWarning(lcRemote) << "command dropped:" << waiting_.size() << "commands already wait";
        return;
    }
    waiting_.push_back(data);
}

void RemoteLink::readPendingDatagrams()
{
    auto drain = [this] {
        while (socket_->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket_->receiveDatagram();
            if (datagram.isValid())
                take(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
        }
    };
    drain();
    // An operation running a nested event loop lands here again; the new datagrams are only
    // queued, and the outer loop below runs them after the current command returns.
    if (running_)
        return; // the command on the stack runs them when it returns
    running_ = true;
    // Becomes null when an operation or a commandDone receiver deletes the link, after which no
    // member may be touched.
    const QPointer<RemoteLink> self(this);
    while (!waiting_.empty()) {
        // Taken off the queue before running, so a nested call does not see it again.
        const QByteArray data = std::move(waiting_.front());
        waiting_.pop_front();
        const CommandDecode decode = DecodeCommand(
            std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), size_t(data.size())));
        if (!decode.command) {
            const QString note =
                QStringLiteral("ignored: %1 [%2]")
                    .arg(QLatin1String(ProblemText(decode.problem)), QString::fromLatin1(data.toHex(' ')));
            // Unknown codes are the host's business (a keep-alive, say); a broken vehicle command is not.
            if (decode.problem == CommandProblem::UnknownCode || decode.problem == CommandProblem::Empty)
                qCDebug(lcRemote).noquote() << note;
            else
                qCWarning(lcRemote).noquote() << note;
            continue;
        }
        const int code = int(decode.command->code);
        qCInfo(lcRemote) << "command" << code;
        Dispatch(*decode.command, operations_);
        if (!self)
            return;
        emit commandDone(code);
        if (!self)
            return;
        if (decode.command->code == CommandCode::Close) {
            // From here on take drops everything, and what already waits is cleared.
            closing_ = true;
            if (!waiting_.empty())
                qCInfo(lcRemote) << waiting_.size() << "commands behind the exit dropped";
            waiting_.clear();
        }
        // The socket does not signal again while its own signal is being handled, so what came in
        // meanwhile is fetched here.
        drain();
    }
    // Cleared only once the queue is empty, so later readyRead calls start a new loop.
    running_ = false;
}

void RemoteLink::UdpSenderData()
{
    // No valid host address: nothing is sent, though the timer keeps ticking.
    if (!sending_)
        return;
    const StatusDatagram d = EncodeStatus(status_.hostStatus());
    const QByteArray bytes(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
    qCDebug(lcRemoteDatagrams).noquote() << "Clt :" << bytes.toHex(' ');
    const qint64 n = socket_->writeDatagram(bytes, server_, serverPort_);
    // sendFailing_ gives one warning at the first failure and one info line at the first success
    // after it; the failures between stay silent.
    if (n == bytes.size()) {
        if (sendFailing_)
            qCInfo(lcRemote) << "status datagrams go out again";
        sendFailing_ = false;
        ++sent_;
    } else if (!sendFailing_) {
        sendFailing_ = true;
        qCWarning(lcRemote) << "cannot send the status datagram:" << socket_->errorString();
    }
}

} // namespace remote
