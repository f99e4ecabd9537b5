#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>

class QTcpSocket;

namespace pacpus {

class AbstractSickSensor;

// TCP transport of a SICK sensor. Every read is posted to the sensor as a SickFrameEvent; commands
// go out as the text followed by a line feed.
//
// Threads: created by its sensor and used only in the sensor's thread, whose event loop delivers
// the socket's notifications. Nothing here blocks.
class SickSocket : public QObject
{
    Q_OBJECT
public:
    explicit SickSocket(AbstractSickSensor* sensor);
    ~SickSocket() override;

    QAbstractSocket::SocketState state() const;

signals:
    // The connection is up: the sensor configures the scanner.
    void configuration();

public slots:
    void connectToServer(const QString& host, int port);
    int socketConnected();
    void socketReadyRead();
    void closeSocket();
    // Writes the text as Latin-1 with a line feed and pushes it out at once. Logged with a login's
    // password masked. Nothing is sent while not connected.
    void sendToServer(const QString& data);
    void socketConnectionClosed();
    void socketError(QAbstractSocket::SocketError e);

private:
    AbstractSickSensor* sensor_;
    QTcpSocket* socket_;
};

} // namespace pacpus
