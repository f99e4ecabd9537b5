#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

// The supervision platform's web service, simulated on a loopback address: SOAP 1.1 over HTTP POST,
// written on Qt's sockets and XML reader and writer (not on the station's SOAP library, so that a
// mistake in the station's service description cannot hide on both sides).
//
// It answers getSerTime with its time text, queryObjectOut 18C50 with the same time as <sj>, 18R03
// with the vehicle of its list whose jylsh (else hphm and hpzl, else clsbdh) matches, and every
// writeObjectOut with code 1. Answer documents have the form
//
//   <?xml version="1.0" encoding="UTF-8"?><root><head><code>1</code><message>…</message></head>
//   <body><veh>…</veh></body></root>
//
// Every request is recorded (see PlatformRequest) and announced through `requestHandled`.
//
// Threads: the object and its sockets live on one thread with an event loop (move it before
// listen()); setFaults, setVehicles, setServerTime and requests() may be called from any thread.
namespace twins {

// A namespace URI of the platform's service description.
inline constexpr char kPlatformNamespace[] = "http://jcjk.service.lane/jcjkService";
// The service's path on the platform's web server.
inline constexpr char kPlatformServicePath[] = "/jcjklw/services/jcjkService";

struct PlatformFault
{
    enum class Kind {
        Http500,   // HTTP 500 with an HTML page, no SOAP
        SoapFault, // HTTP 500 with a SOAP fault
        Hang,      // the request is read and never answered
        Malformed, // the answer document is not well-formed XML
        Empty,     // the answer document is an empty string
        Code,      // the answer document carries `code` instead of 1
        BadTime,   // the server time (getSerTime, 18C50's sj) is garbled
    };
    Kind kind = Kind::SoapFault;
    QString code;   // for Code
    QString target; // only requests of this operation ("getSerTime") or document ("18R03"); empty: all

    // "NAME[:CODE][@TARGET]": http500, soap-fault, hang, malformed, empty, code:-1, bad-time, and
    // servertime for soap-fault@getSerTime.
    static std::optional<PlatformFault> Parse(const QString& text);
    QString text() const;
};

class PlatformTwin : public QObject
{
    Q_OBJECT
public:
    explicit PlatformTwin(QObject* parent = nullptr);
    ~PlatformTwin() override;

    // Listens on address:port (port 0 takes a free one, see port()). False with a reason.
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const { return port_; }
    QString endpoint() const; // the URL the station posts to, as its setting holds it

    void setFaults(const QList<PlatformFault>& faults);
    // The vehicles of the 18R03 answers: objects of element name → text.
    void setVehicles(const QList<QJsonObject>& vehicles);
    // The time text of every answer; an empty text makes it the local time now.
    void setServerTime(const QString& text);

    // Every request so far, oldest first (see requestHandled for the form).
    QList<QJsonObject> requests() const;

    // The vehicles of a JSON file: an array of objects, or an object with such an array "vehicles".
    static std::optional<QList<QJsonObject>> ReadVehicles(const QString& path, QString* error);

signals:
    // One request: {"event":"request","n","method","path","soapAction" (null without the header),
    // "operation","namespace","encodingStyle" (null without), "parts":{name: text},
    // "document":{"root","group","fields":[[name, text as sent]…],"decoded":{name: percent-decoded}},
    // "answer":{"status": HTTP status (0 when hanging),"code","fault"}}.
    void requestHandled(const QJsonObject& request);

private:
    struct Peer;

    void accept();
    void read(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const QByteArray& head, const QByteArray& body);
    std::optional<PlatformFault> faultFor(const QString& operation, const QString& jkid) const;
    QString serverTime() const;

    QTcpServer* server_;
    quint16 port_ = 0;
    QHash<QTcpSocket*, QByteArray> buffers_;
    int served_ = 0;

    mutable QMutex mutex_; // guards the members below
    QList<PlatformFault> faults_;
    QList<QJsonObject> vehicles_;
    QString serverTime_;
    QList<QJsonObject> requests_;
};

} // namespace twins
