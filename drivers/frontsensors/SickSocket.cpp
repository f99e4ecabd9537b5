/*
 * Wraps a QTcpSocket for one SICK sensor and turns its notifications into the sensor's work. The
 * constructor routes the socket's connected, readyRead, disconnected and error signals to this
 * object's slots. Once connected it emits configuration(), and the sensor then sends its setup
 * commands through sendToServer. Each chunk read is posted to the sensor as a SickFrameEvent, so
 * the sensor assembles frames in its own event handling. The socket is a child of this object, and
 * this object is a child of the sensor.
 */
#include "drivers/frontsensors/SickSocket.h"

#include "drivers/frontsensors/AbstractSickSensor.h"
#include "drivers/frontsensors/Log.h"
#include "drivers/frontsensors/SickFrameEvent.h"

#include <QCoreApplication>
#include <QTcpSocket>

namespace pacpus {
namespace {

// The command without its frame, fit for the log.
QString LogText(const QString& data)
{
    // Strips one leading STX and one trailing ETX before masking. Only the log text changes; the
    // bytes sent stay as they are.
    QString text = data;
    if (text.startsWith(QLatin1Char(kSickStx)))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char(kSickEtx)))
        text.chop(1);
    return QString::fromStdString(LoggableSickCommand(text.toStdString()));
}

} // namespace

// Parenting to the sensor makes Qt delete this object with it, and socket_, parented to this, goes
// along.
SickSocket::SickSocket(AbstractSickSensor* sensor)
    : QObject(sensor), sensor_(sensor), socket_(new QTcpSocket(this))
{
    connect(socket_, &QTcpSocket::connected, this, &SickSocket::socketConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &SickSocket::socketReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &SickSocket::socketConnectionClosed);
    connect(socket_, &QTcpSocket::errorOccurred, this, &SickSocket::socketError);
}

SickSocket::~SickSocket() = default;

QAbstractSocket::SocketState SickSocket::state() const
{
    return socket_->state();
}

void SickSocket::connectToServer(const QString& host, int port)
{
    qCDebug(lcFrontSensors) << "trying to connect to server";
    // The port is narrowed to 16 bits, so a value outside 0..65535 wraps; for example 65536
    // becomes 0.
    socket_->connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite);
}

int SickSocket::socketConnected()
{
    qCDebug(lcFrontSensors).nospace()
        << "we are connected to the server " << socket_->peerName() << " at the port " << socket_->peerPort()
        << " via the socket " << socket_->socketDescriptor();
    emit configuration();
    // The value is ignored when the slot is reached through a signal connection.
    return 1;
}

void SickSocket::socketReadyRead()
{
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty())
        return;
    // A read may hold part of a frame or several frames; the sensor gets the bytes as they
    // arrived. postEvent takes ownership of the event and delivers it later through the sensor's
    // event loop, not inside this slot.
    QCoreApplication::postEvent(sensor_, new SickFrameEvent(SickRawBlock{bytes.toStdString(), {}}));
}

void SickSocket::closeSocket()
{
    socket_->close();
}

void SickSocket::sendToServer(const QString& data)
{
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        qCDebug(lcFrontSensors) << "not connected; not sent:" << LogText(data);
        return;
    }
    // Characters outside Latin-1 do not survive toLatin1. flush hands the buffered bytes to the
    // system now instead of waiting for the event loop.
    socket_->write(data.toLatin1() + '\n');
    socket_->flush();
    qCDebug(lcFrontSensors) << "data sent to server: " << LogText(data);
}

void SickSocket::socketConnectionClosed()
{
    qCDebug(lcFrontSensors) << "the connection was closed";
}

void SickSocket::socketError(QAbstractSocket::SocketError e)
{
    qCWarning(lcFrontSensors, "socket error number %d", static_cast<int>(e));
}

} // namespace pacpus
