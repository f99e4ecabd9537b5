/*
 * Receives an RSL430 scanner's datagrams on a UDP socket, assembles them into scans and reports
 * the front distance. Each completed scan is compared with a background built by
 * buildBackground(), over the index range shifted by the rotation. An object emits Scanning with
 * its distance, and no object emits Scanning(0). The range setters keep both indices within 0 ...
 * kMaxIndex and count_ equal to their difference.
 */
#include "drivers/frontsensors/RSL430Socket.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/frontsensors/Log.h"
#include "drivers/frontsensors/SweepObjectTest.h"
#include "drivers/frontsensors/SweepTables.h"
#include "pass/Truncate.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>

namespace {

// atan() in radians to 0.1-degree steps.
constexpr double kStepsPerRadian = 572.958;

int Limited(int index)
{
    // For example, -5 becomes 0 and anything above kMaxIndex becomes kMaxIndex.
    return std::clamp(index, 0, RSL430Socket::kMaxIndex);
}

} // namespace

RSL430Socket::RSL430Socket(int port, QObject* parent)
    : QObject(parent), socket_(new QUdpSocket(this)), port_(port)
{
    connect(socket_, &QUdpSocket::connected, this, &RSL430Socket::socketConnected);
    connect(socket_, &QUdpSocket::disconnected, this, &RSL430Socket::socketConnectionClosed);
    connect(socket_, &QUdpSocket::readyRead, this, &RSL430Socket::socketReadyRead);
    connect(socket_, &QUdpSocket::errorOccurred, this, &RSL430Socket::socketError);
    // The end index comes from the settings, truncated to an integer and clamped.
    rangeEnd_ = Limited(engine::TruncToInt(config::SettingFloat(config::keys::rslDriver::FrontEnd)));
    count_ = rangeEnd_ - rangeStart_;
}

RSL430Socket::~RSL430Socket() = default;

QAbstractSocket::SocketState RSL430Socket::state() const
{
    return socket_->state();
}

quint16 RSL430Socket::localPort() const
{
    return socket_->localPort();
}

void RSL430Socket::connectToServer(const QString& ip, int port)
{
    qCDebug(lcFrontSensors) << "trying to connect to server";
    // Binds rather than connects: datagrams sent to this address and port are then received here.
    if (!socket_->bind(QHostAddress(ip), static_cast<quint16>(port)))
        qCDebug(lcFrontSensors) << "cannot bind to" << ip << port << socket_->errorString();
}

int RSL430Socket::socketConnected()
{
    qCDebug(lcFrontSensors).nospace()
        << "we are connected to the server " << socket_->peerName() << " at the port " << socket_->peerPort()
        << " via the socket " << socket_->socketDescriptor();
    return 1;
}

void RSL430Socket::setSenderAddress(const QString& address)
{
    sender_ = QHostAddress(address);
}

void RSL430Socket::socketReadyRead()
{
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        // Until setSenderAddress() names the scanner, every datagram is dropped.
        if (sender_.isNull() ||
            !datagram.senderAddress().isEqual(sender_, QHostAddress::TolerantConversion)) {
            // Whoever else sends to the station's port must not move the front distance.
            if (foreignDatagrams_++ % 1000 == 0)
                qCWarning(lcFrontSensors).noquote()
                    << "datagram from" << datagram.senderAddress().toString() << "dropped; the scanner is"
                    << (sender_.isNull() ? QStringLiteral("not set") : sender_.toString());
            continue;
        }
        const QByteArray data = datagram.data();
        int errorPart = 0;
        const rsl::RslOutcome outcome = assembler_.feed(
            std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), size_t(data.size())),
            &errorPart);
        if (outcome == rsl::RslOutcome::SizeError) {
            emit SettingError(errorPart);
            // A size error ends this pass over the pending datagrams.
            return;
        }
        // A partial scan waits for the datagrams that complete it.
        if (outcome != rsl::RslOutcome::Completed)
            continue;
        if (IsObjectIn(kMinObjectValues)) {
            qCDebug(lcFrontSensors) << "object in" << distance_;
            // An object found at a distance of 0 or less emits nothing, so the last distance
            // reported stands.
            if (distance_ > 0)
                emit Scanning(distance_);
        } else {
            emit Scanning(0);
        }
    }
}

void RSL430Socket::closeSocket()
{
    socket_->close();
}

void RSL430Socket::sendToServer(const QString& data)
{
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        qCDebug(lcFrontSensors) << "not connected; not sent:" << data;
        return;
    }
    // Each command goes out as Latin-1 with a newline after it.
    socket_->write(data.toLatin1() + '\n');
    socket_->flush();
    qCDebug(lcFrontSensors) << "data sent to server: " << data;
}

bool RSL430Socket::buildBackground(int x, int y)
{
    // The background covers the whole index range from 0, whatever range was set. rangeStart_ is
    // left at 0 afterwards, and the later setters recompute count_.
    count_ = kMaxIndex;
    rangeStart_ = 0;
    background_ =
        frontsensors::SweepBackground(x, y, kStepsPerRadian, rangeStart_, count_, rotation_ + rangeStart_,
                                      frontsensors::kRslSin, frontsensors::kRslCos);
    for (size_t i = 0; i < background_.size(); ++i)
        qCDebug(lcFrontSensors, "BackgroundDatas[%d]:%d", int(i), background_[i]);
    return true;
}

void RSL430Socket::setRangeStart(int i)
{
    rangeStart_ = Limited(i);
    // count_ follows from both ends, so the two setters can be called in either order.
    count_ = rangeEnd_ - rangeStart_;
}

void RSL430Socket::setRangeEnd(int i)
{
    rangeEnd_ = Limited(i);
    count_ = rangeEnd_ - rangeStart_;
}

void RSL430Socket::setScannerRotate(int i)
{
    rotation_ = i;
}

void RSL430Socket::setHighestValue(int i)
{
    highestValue_ = i;
}

bool RSL430Socket::IsObjectIn(int count)
{
    const auto found =
        frontsensors::SweepObjectDistance(assembler_.scan(), background_, rangeStart_, rangeEnd_,
                                          rangeStart_ + rotation_, frontsensors::kRslSin, count);
    // When nothing is found, distance_ keeps its last value.
    if (!found)
        return false;
    distance_ = *found;
    return true;
}

void RSL430Socket::socketConnectionClosed()
{
    qCDebug(lcFrontSensors) << "the connection was closed";
}

void RSL430Socket::socketError(QAbstractSocket::SocketError e)
{
    qCWarning(lcFrontSensors, "socket error number %d", static_cast<int>(e));
}
