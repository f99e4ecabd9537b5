#pragma once

#include "remote/StationOperations.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <deque>

class QTimer;
class QUdpSocket;

namespace remote {

// Where the station listens for commands (V1.0/LocalIP, LocalPort) and where its status goes
// (V1.0/ServerIP, ServerPort).
struct LinkSettings
{
    QString localIp;
    int localPort = 0;
    QString serverIp;
    int serverPort = 0;
};

// The four keys, read now.
LinkSettings ReadLinkSettings();

struct LinkStart
{
    bool listening = false; // commands are received
    bool sending = false;   // status datagrams go out
    // For the status line when either failed (the reason is in the log); empty otherwise.
    QString problem;
};

// The UDP link to the control host in remote control mode.
//
// Commands: datagrams to LocalIP:LocalPort are accepted only from ServerIP (any port); others are
// dropped and logged, since anyone who reaches the port could otherwise stop the devices or close the
// station. Each accepted datagram is decoded (CommandDatagram.h) and its one operation run; a datagram
// that is no command is logged and ignored. A command runs to its end before the next one starts:
// datagrams that arrive while an operation runs a nested event loop (a pause that keeps the window
// alive, a box) are read and wait their turn, so a save never runs inside a save.
//
// Status: every 100 ms the status source is read and one 82-byte datagram (StatusDatagram.h) sent to
// ServerIP:ServerPort, from the listening socket, or from any port when binding failed, so the host
// still sees the station. Datagrams are logged in hex in kestran.remote.datagrams (debug, off by
// default).
//
// After the exit command (11) the link takes no further command; what waited behind it is dropped.
//
// Threads: created, started and deleted on the user-interface thread, whose event loop runs the
// socket and the timer; the operations and the status source are called there. An operation runs
// inside the socket's own signal, so it must not delete the link outright: ExitSystem closing the
// window deletes it later (deleteLater, or the window's own deferred deletion).
class RemoteLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSendIntervalMs = 100;
    // Commands waiting behind a running one; more are dropped (and logged) rather than piled up.
    static constexpr int kMaxWaitingCommands = 64;

    RemoteLink(StationOperations& operations, StatusSource& status, QObject* parent = nullptr);
    ~RemoteLink() override;

    // Binds, connects the socket and starts the sender. Failures are logged and described in the
    // result; whatever works keeps working. Call once.
    LinkStart start(const LinkSettings& settings, int sendIntervalMs = kSendIntervalMs);

    bool listening() const;
    quint16 localPort() const; // 0 when not listening
    qint64 statusDatagramsSent() const { return sent_; }
    qint64 refusedDatagrams() const { return refused_; }

signals:
    // A decoded command's operation has returned (not emitted when it deleted the link).
    void commandDone(int code);

public slots:
    // Reads every waiting datagram and runs the commands among them in order.
    void readPendingDatagrams();
    // Sends one status datagram.
    void UdpSenderData();

private:
    void take(const QByteArray& data, const QHostAddress& sender, quint16 senderPort);
    void logRefusal(const QHostAddress& sender, quint16 senderPort);

    StationOperations& operations_;
    StatusSource& status_;
    QUdpSocket* socket_;
    QTimer* sender_;
    QHostAddress server_;
    quint16 serverPort_ = 0;
    bool sending_ = false;
    bool listening_ = false;
    bool sendFailing_ = false; // logged once per failing stretch

    std::deque<QByteArray> waiting_;
    bool running_ = false; // an operation is on the stack
    bool closing_ = false; // the exit has run: the station takes no more commands

    qint64 sent_ = 0;
    qint64 refused_ = 0;
    double lastRefusalLog_ = -1e9;
    qint64 refusalsNotLogged_ = 0;
};

} // namespace remote
