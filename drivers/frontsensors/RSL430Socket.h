#pragma once

#include "drivers/frontsensors/RslCodec.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <vector>

class QUdpSocket;

// A Leuze RSL 430 as the lane's front sensor. The scanner streams each scan as two UDP datagrams
// to the station's own address; this object receives them, puts the halves together (RslCodec.h),
// tests every complete scan against the background computed from the lane geometry and publishes
// the nearest object's horizontal distance with Scanning (0: nothing in front of the background).
// A measurement half of the wrong size is reported with SettingError(part) and ends the reading
// for that notification; the datagrams after it are read at the next one.
//
// Only datagrams from the scanner's own address count (setSenderAddress, the station's [TCP]
// IPFront): anything else that reaches the port is dropped unread.
//
// The tested window is value indexes rangeStart ... rangeEnd - 1, rangeEnd from the setting
// [Calibration] FrontEnd (885 when absent); both bounds are limited to 0 ... 900, the size of the
// background and of the angle tables.
//
// Threads: created, bound and deleted in one thread with an event loop, which delivers the
// socket's notifications; every signal is emitted there.
class RSL430Socket : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxIndex = 900;
    static constexpr int kMinObjectValues = 2;

    explicit RSL430Socket(int port, QObject* parent = nullptr);
    ~RSL430Socket() override;

    int port() const { return port_; }
    // The scanner's address; datagrams from any other address are dropped. An empty or unreadable
    // address accepts none.
    void setSenderAddress(const QString& address);
    // Datagrams dropped because they came from elsewhere.
    long long foreignDatagrams() const { return foreignDatagrams_; }
    int rangeStart() const { return rangeStart_; }
    int rangeEnd() const { return rangeEnd_; }
    int count() const { return count_; }
    int rotation() const { return rotation_; }
    int highestValue() const { return highestValue_; }
    int distance() const { return distance_; }
    // The number of the scan put together last: Scanning's listeners learn from it which scan the
    // distance belongs to.
    std::uint32_t scanNumber() const { return assembler_.scanNumber(); }
    const std::vector<int>& background() const { return background_; }
    const rsl::RslScan& scan() const { return assembler_.scan(); }
    QAbstractSocket::SocketState state() const;
    // The port the socket is bound to (0 when not bound); tests bind to port 0 and read it here.
    quint16 localPort() const;

signals:
    void configuration();
    void Scanning(int distance);
    void SettingError(int code);

public slots:
    // Binds the socket to the station's own address `ip` and `port`; a failure is only logged.
    void connectToServer(const QString& ip, int port);
    int socketConnected();
    void socketReadyRead();
    void closeSocket();
    // The scanner takes no commands on this link; kept for symmetry with the SICK socket, it sends
    // only on a connected socket.
    void sendToServer(const QString& data);
    bool buildBackground(int x, int y);
    void setRangeStart(int i);
    void setRangeEnd(int i);
    void setScannerRotate(int i);
    void setHighestValue(int i);
    bool IsObjectIn(int count);
    void socketConnectionClosed();
    void socketError(QAbstractSocket::SocketError e);

private:
    QUdpSocket* socket_;
    int port_;
    QHostAddress sender_;
    long long foreignDatagrams_ = 0;
    std::vector<int> background_;
    int rangeStart_ = 0;
    int rangeEnd_ = 0;
    int count_ = 0;
    int rotation_ = 0;
    int distance_ = 0;
    int highestValue_ = 0;
    rsl::RslScanAssembler assembler_;
};
