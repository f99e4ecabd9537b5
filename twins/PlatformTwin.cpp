/*
 * Simulates the platform's SOAP 1.1 service over raw TCP. accept gives each socket a byte buffer,
 * read collects bytes until the HTTP head and its body (Content-Length or chunked) are complete,
 * and handle parses the envelope, logs the request, applies the first matching fault and writes
 * one response before closing. Parsing helpers turn the head into an HttpRequest, the body into a
 * SoapRequest and a query document into JSON; writer helpers build the answer document, the SOAP
 * envelope and the HTTP response. Faults, vehicles, the server time and the request log sit under
 * mutex_ for other threads, while buffers_ and served_ stay on the socket thread.
 */
#include "twins/PlatformTwin.h"

#include "twins/Log.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace twins {
namespace {

constexpr char kEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kEncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char kXsdNs[] = "http://www.w3.org/2001/XMLSchema";
// Requests carry photos; nothing the station sends comes near this.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;
// Served in place of the server time by the BadTime fault; unlike serverTime(), it is not in the
// zero-padded yyyy-MM-dd hh:mm:ss form.
const QString kGarbledTime = QStringLiteral("2024-1-5 8:03:07");

// The document operations are literal; every other operation of the service is rpc/encoded.
bool IsLiteral(const QString& operation)
{
    // Decides the shape of the answer in ReturnEnvelope: literal answers carry neither an
    // encodingStyle attribute nor an xsi:type on the return element.
    return operation == u"queryObjectOut" || operation == u"writeObjectOut" || operation == u"encodeUTF8";
}

struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    bool hasHeader(const char* name) const { return headers.contains(name); }
};

// Splits on LF and trims each line, so heads with CRLF and with bare LF both parse. The request
// line must have exactly three space-separated words, the last an HTTP/1.x version. Header lines
// with no colon, or starting with one, are skipped; a repeated header keeps its last value because
// insert replaces the earlier one.
std::optional<HttpRequest> ParseHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
        return std::nullopt;
    HttpRequest request{first[0], first[1], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return request;
}

// The body of a chunked message when it is complete; nothing while chunks are still missing, and an
// empty optional with *broken set when the framing is wrong.
std::optional<QByteArray> Dechunk(const QByteArray& data, bool* broken)
{
    QByteArray body;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = data.indexOf("\r\n", at);
        if (end < 0)
            return std::nullopt;
        bool ok = false;
        // The size is hex and anything after ';' is ignored; a size that does not parse marks the
        // framing broken, which read() answers at once instead of waiting.
        const qsizetype size = data.mid(at, end - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            *broken = true;
            return std::nullopt;
        }
        at = end + 2;
        // Example: for 4\r\nabcd\r\n0\r\n\r\n the size 4 is read at offset 0, the data starts at 3
        // and needs 3+4+2 bytes, so abcd is appended and at becomes 9; the next size line holds 0,
        // so abcd is returned.
        if (size == 0)
            return body;
        // The chunk's data and its CRLF have not all arrived: wait for more bytes.
        if (data.size() < at + size + 2)
            return std::nullopt;
        body += data.mid(at, size);
        at += size + 2;
    }
}

// Holds the first element inside Body: its local name, its namespace, the innermost encodingStyle
// seen on Envelope, Body or that element, and each child as a name and flattened text. error is
// non-empty when any of this could not be read.
struct SoapRequest
{
    QString operation;
    QString ns;
    std::optional<QString> encodingStyle;
    QList<std::pair<QString, QString>> parts;
    QString error;

    // Returns the first part with that name; a missing part gives an empty string, the same as an
    // empty part.
    QString part(const QString& name) const
    {
        for (const auto& [n, v] : parts) {
            if (n == name)
                return v;
        }
        return {};
    }
};

SoapRequest ParseSoap(const QByteArray& body)
{
    SoapRequest soap;
    QXmlStreamReader xml(body);
    // Reads the SOAP-namespace encodingStyle of the element the reader is on. It is called at
    // Envelope, Body and the operation element, so an inner value overrides an outer one.
    const auto style = [&xml]() -> std::optional<QString> {
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.hasAttribute(QLatin1String(kEnvelopeNs), QStringLiteral("encodingStyle")))
            return attributes.value(QLatin1String(kEnvelopeNs), QStringLiteral("encodingStyle")).toString();
        return std::nullopt;
    };
    if (!xml.readNextStartElement() || xml.name() != u"Envelope" ||
        xml.namespaceUri() != QLatin1String(kEnvelopeNs)) {
        soap.error = QStringLiteral("no SOAP 1.1 envelope");
        return soap;
    }
    soap.encodingStyle = style();
    // Elements before Body, such as a Header, are skipped whole; the break means only the first
    // Body is read.
    while (xml.readNextStartElement()) {
        if (xml.name() != u"Body") {
            xml.skipCurrentElement();
            continue;
        }
        if (auto s = style())
            soap.encodingStyle = s;
        if (!xml.readNextStartElement()) {
            soap.error = QStringLiteral("empty body");
            return soap;
        }
        soap.operation = xml.name().toString();
        soap.ns = xml.namespaceUri().toString();
        if (auto s = style())
            soap.encodingStyle = s;
        // Each child's text includes the text of nested elements, so a document part sent as
        // escaped text arrives here as the XML string that DecodeDocument reads.
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            soap.parts.append({name, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
        }
        break;
    }
    // A reader error takes precedence over a missing operation.
    if (xml.hasError())
        soap.error = xml.errorString();
    else if (soap.operation.isEmpty())
        soap.error = QStringLiteral("no operation in the body");
    return soap;
}

// The document of a queryObjectOut or writeObjectOut: root / group / fields.
QJsonObject DecodeDocument(const QString& text)
{
    // Reads only three levels: the root's name, its first child as the group, and the group's
    // children as fields. Anything nested deeper is flattened into the field's text.
    QJsonObject document;
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement()) {
        document.insert(QStringLiteral("error"), xml.errorString());
        return document;
    }
    // Keeps the declaration exactly as sent, or an empty string when the text has none.
    document.insert(QStringLiteral("declaration"),
                    text.startsWith(u"<?xml") ? text.left(text.indexOf(u"?>") + 2) : QString());
    document.insert(QStringLiteral("root"), xml.name().toString());
    QJsonArray fields;
    QJsonObject decoded;
    if (xml.readNextStartElement()) {
        document.insert(QStringLiteral("group"), xml.name().toString());
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // fields keeps every element, in order, with its raw text. decoded is keyed by name,
            // so a repeated name keeps its last value there; its values are percent-decoded as
            // UTF-8, so a%20b becomes a b.
            fields.append(QJsonArray{name, value});
            decoded.insert(name, QUrl::fromPercentEncoding(value.toUtf8()));
        }
    }
    if (xml.hasError())
        document.insert(QStringLiteral("error"), xml.errorString());
    document.insert(QStringLiteral("fields"), fields);
    document.insert(QStringLiteral("decoded"), decoded);
    return document;
}

// With no record the answer holds only the head; with a record, each pair becomes an element under
// body/veh in the given order.
QString AnswerDocument(const QString& code, const QString& message,
                       const QList<std::pair<QString, QString>>* record)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeStartElement(QStringLiteral("head"));
    xml.writeTextElement(QStringLiteral("code"), code);
    xml.writeTextElement(QStringLiteral("message"), message);
    xml.writeEndElement();
    if (record) {
        xml.writeStartElement(QStringLiteral("body"));
        xml.writeStartElement(QStringLiteral("veh"));
        for (const auto& [name, value] : *record)
            xml.writeTextElement(name, value);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer's declaration says encoding="UTF-8" only for a byte device; state it ourselves.
    text.replace(QStringLiteral("<?xml version=\"1.0\"?>"),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    return text;
}

// Namespaces declared before the first element land on Envelope itself, so body writers use the
// soapenv, xsd and xsi prefixes without declaring them again.
QByteArray Envelope(const std::function<void(QXmlStreamWriter&)>& body)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    xml.writeNamespace(QLatin1String(kEnvelopeNs), QStringLiteral("soapenv"));
    xml.writeNamespace(QLatin1String(kXsdNs), QStringLiteral("xsd"));
    xml.writeNamespace(QLatin1String(kXsiNs), QStringLiteral("xsi"));
    xml.writeStartElement(QLatin1String(kEnvelopeNs), QStringLiteral("Envelope"));
    xml.writeStartElement(QLatin1String(kEnvelopeNs), QStringLiteral("Body"));
    body(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// Wraps value in operation+Response and operation+Return, with the Response element in ns under
// the prefix ns1 and the Return element unqualified. rpc/encoded operations also get encodingStyle
// and an xsi:type, which is xsd:int when isInt is set, as it is for isJkxlh.
QByteArray ReturnEnvelope(const QString& operation, const QString& ns, const QString& value,
                          bool isInt = false)
{
    const bool literal = IsLiteral(operation);
    return Envelope([&](QXmlStreamWriter& xml) {
        xml.writeNamespace(ns, QStringLiteral("ns1"));
        xml.writeStartElement(ns, operation + QStringLiteral("Response"));
        if (!literal)
            xml.writeAttribute(QLatin1String(kEnvelopeNs), QStringLiteral("encodingStyle"),
                               QLatin1String(kEncodingNs));
        xml.writeStartElement(operation + QStringLiteral("Return"));
        if (!literal)
            xml.writeAttribute(QLatin1String(kXsiNs), QStringLiteral("type"),
                               isInt ? QStringLiteral("xsd:int") : QStringLiteral("xsd:string"));
        xml.writeCharacters(value);
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

// Builds a Server fault; every caller sends it with HTTP status 500.
QByteArray FaultEnvelope(const QString& text)
{
    return Envelope([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QLatin1String(kEnvelopeNs), QStringLiteral("Fault"));
        xml.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("soapenv:Server"));
        xml.writeTextElement(QStringLiteral("faultstring"), text);
        xml.writeEndElement();
    });
}

// Every response closes the connection, matching the disconnectFromHost that follows the write in
// handle, so Content-Length is the only framing needed.
QByteArray HttpResponse(int status, const char* reason, const QByteArray& contentType, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Gives the text that is compared with request values and written into answers. Numbers use up to
// 15 significant digits, so 12 gives 12 and 1.5 gives 1.5; booleans give 1 or 0; null, arrays and
// objects give an empty string.
QString VehicleValue(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

} // namespace

// The name is the text before the first '@' and the target is everything after it, so
// code:-1@18R03 gives Kind::Code, code -1 and target 18R03. servertime stands for
// soap-fault@getSerTime and refuses a target of its own; code: needs a non-empty code; any other
// unknown name fails.
std::optional<PlatformFault> PlatformFault::Parse(const QString& text)
{
    PlatformFault fault;
    QString name = text.section(u'@', 0, 0);
    fault.target = text.section(u'@', 1);
    if (name == u"servertime") {
        if (!fault.target.isEmpty())
            return std::nullopt;
        fault.kind = Kind::SoapFault;
        fault.target = QStringLiteral("getSerTime");
        return fault;
    }
    if (name.startsWith(u"code:")) {
        fault.kind = Kind::Code;
        fault.code = name.mid(5);
        return fault.code.isEmpty() ? std::nullopt : std::optional(fault);
    }
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("http500"), Kind::Http500}, {QStringLiteral("soap-fault"), Kind::SoapFault},
        {QStringLiteral("hang"), Kind::Hang},       {QStringLiteral("malformed"), Kind::Malformed},
        {QStringLiteral("empty"), Kind::Empty},     {QStringLiteral("bad-time"), Kind::BadTime},
    };
    const auto kind = kinds.constFind(name);
    if (kind == kinds.constEnd())
        return std::nullopt;
    fault.kind = *kind;
    return fault;
}

// Reverses Parse, except that servertime comes back as soap-fault@getSerTime. names is indexed by
// the enum value, so its order must follow the order in which Kind is declared.
QString PlatformFault::text() const
{
    static const char* const names[] = {"http500", "soap-fault", "hang",    "malformed",
                                        "empty",   "code",       "bad-time"};
    QString name = QString::fromLatin1(names[int(kind)]);
    if (kind == Kind::Code)
        name += u':' + code;
    if (!target.isEmpty())
        name += u'@' + target;
    return name;
}

// The server is a child of this object, so it moves with the twin to another thread and is deleted
// with it.
PlatformTwin::PlatformTwin(QObject* parent) : QObject(parent), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &PlatformTwin::accept);
}

PlatformTwin::~PlatformTwin() = default;

// Refuses non-loopback addresses before binding. port_ is read back from the server, so listening
// on port 0 stores the port that was actually bound.
bool PlatformTwin::listen(const QHostAddress& address, quint16 port, QString* error)
{
    if (!address.isLoopback()) {
        *error = QStringLiteral("%1 is not a loopback address").arg(address.toString());
        return false;
    }
    if (!server_->listen(address, port)) {
        *error = server_->errorString();
        return false;
    }
    port_ = server_->serverPort();
    return true;
}

// Builds the service path with ?wsdl, the form the station's setting holds; the host is the bound
// address as text.
QString PlatformTwin::endpoint() const
{
    return QStringLiteral("http://%1:%2%3?wsdl")
        .arg(server_->serverAddress().toString())
        .arg(port_)
        .arg(QLatin1String(kPlatformServicePath));
}

void PlatformTwin::setFaults(const QList<PlatformFault>& faults)
{
    QMutexLocker lock(&mutex_);
    faults_ = faults;
}

void PlatformTwin::setVehicles(const QList<QJsonObject>& vehicles)
{
    QMutexLocker lock(&mutex_);
    vehicles_ = vehicles;
}

void PlatformTwin::setServerTime(const QString& text)
{
    QMutexLocker lock(&mutex_);
    serverTime_ = text;
}

// Returns a copy taken under the lock, so callers on other threads can iterate it while handle
// appends.
QList<QJsonObject> PlatformTwin::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

// One array element that is not an object fails the whole file; a top-level object with no
// vehicles array gives an empty list.
std::optional<QList<QJsonObject>> PlatformTwin::ReadVehicles(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1: %2 at offset %3").arg(path, parse.errorString()).arg(parse.offset);
        return std::nullopt;
    }
    const QJsonArray array =
        json.isArray() ? json.array() : json.object().value(QStringLiteral("vehicles")).toArray();
    QList<QJsonObject> vehicles;
    for (const QJsonValue& v : array) {
        if (!v.isObject()) {
            *error = QStringLiteral("%1: every vehicle is an object of element names and texts").arg(path);
            return std::nullopt;
        }
        vehicles.append(v.toObject());
    }
    return vehicles;
}

// Drains every pending connection. Each socket gets an empty buffer and lambdas bound to this
// object, so they run on its thread. A disconnection drops the buffer, which turns any late
// readyRead into a no-op in read().
void PlatformTwin::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        buffers_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

// Runs on every readyRead: appends the new bytes to the socket's buffer and returns until a whole
// request is present. A request is handled once; readyRead is then disconnected, so later bytes
// are ignored.
void PlatformTwin::read(QTcpSocket* socket)
{
    auto buffer = buffers_.find(socket);
    if (buffer == buffers_.end())
        return;
    *buffer += socket->readAll();
    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // A head that passes 64 KiB without its blank line ends the connection with no answer.
        if (buffer->size() > 65536)
            socket->abort();
        return;
    }
    const QByteArray head = buffer->left(headEnd);
    const QByteArray rest = buffer->mid(headEnd + 4);
    // A head that does not parse leaves the body empty and still reaches handle, which answers
    // 400.
    const std::optional<HttpRequest> request = ParseHead(head);
    QByteArray body;
    if (request && request->headers.value("transfer-encoding").toLower() == "chunked") {
        bool broken = false;
        const std::optional<QByteArray> whole = Dechunk(rest, &broken);
        // A chunked body is waited for until its zero chunk arrives, unless the framing is broken
        // or the buffer reaches kMaxRequestBytes; in those two cases the body is empty and
        // ParseSoap reports the fault.
        if (!whole && !broken && rest.size() < kMaxRequestBytes)
            return;
        body = whole.value_or(QByteArray());
    } else if (request) {
        bool ok = true;
        const qsizetype length = request->hasHeader("content-length")
                                     ? request->headers.value("content-length").toLongLong(&ok)
                                     : 0;
        // Example: Content-Length 10 with 4 bytes buffered returns to wait; with 10 or more bytes,
        // the first 10 become the body and the rest is dropped. A length above kMaxRequestBytes,
        // or one that is not a number, is not waited for.
        if (ok && length <= kMaxRequestBytes && rest.size() < length)
            return;
        body = rest.left(length);
    }
    buffers_.erase(buffer);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    handle(socket, head, body);
}

// The first fault in list order that applies wins. A fault with no target applies to every
// request; otherwise its target must equal the operation or, for document operations, the jkid.
std::optional<PlatformFault> PlatformTwin::faultFor(const QString& operation, const QString& jkid) const
{
    QMutexLocker lock(&mutex_);
    for (const PlatformFault& fault : faults_) {
        if (fault.target.isEmpty() || fault.target == operation || (!jkid.isEmpty() && fault.target == jkid))
            return fault;
    }
    return std::nullopt;
}

// With the setting empty, each call returns the local time at that moment in yyyy-MM-dd hh:mm:ss
// form.
QString PlatformTwin::serverTime() const
{
    QMutexLocker lock(&mutex_);
    return serverTime_.isEmpty()
               ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
               : serverTime_;
}

// Every path ends in finish, which records the log under the lock, emits requestHandled and writes
// the response. The exception is Hang: there finish gets an empty response and the socket is left
// open.
void PlatformTwin::handle(QTcpSocket* socket, const QByteArray& head, const QByteArray& body)
{
    // served_ is counted on the socket thread, and n starts at 1.
    QJsonObject log{{QStringLiteral("event"), QStringLiteral("request")}, {QStringLiteral("n"), ++served_}};
    QJsonObject answer;
    const auto finish = [&](const QByteArray& response) {
        log.insert(QStringLiteral("answer"), answer);
        {
            QMutexLocker lock(&mutex_);
            requests_.append(log);
        }
        emit requestHandled(log);
        if (!response.isEmpty()) {
            socket->write(response);
            socket->disconnectFromHost();
        }
    };
    const auto refuse = [&](int status, const char* reason, const QString& why) {
        answer.insert(QStringLiteral("status"), status);
        answer.insert(QStringLiteral("fault"), why);
        finish(HttpResponse(status, reason, "text/plain; charset=utf-8", why.toUtf8()));
    };

    const std::optional<HttpRequest> request = ParseHead(head);
    if (!request)
        return refuse(400, "Bad Request", QStringLiteral("not an HTTP/1.x request"));
    log.insert(QStringLiteral("method"), QString::fromLatin1(request->method));
    log.insert(QStringLiteral("path"), QString::fromUtf8(request->path));
    log.insert(QStringLiteral("soapAction"),
               request->hasHeader("soapaction")
                   ? QJsonValue(QString::fromUtf8(request->headers.value("soapaction")))
                   : QJsonValue(QJsonValue::Null));
    // The head, the method and the path are checked in that order; each refusal is plain text, not
    // SOAP.
    if (request->method != "POST")
        return refuse(405, "Method Not Allowed", QStringLiteral("only POST is served"));
    if (!request->path.startsWith(kPlatformServicePath))
        return refuse(404, "Not Found", QStringLiteral("no service at this path"));

    // The request, including its decoded document, is logged before any SOAP error is answered, so
    // malformed requests still show what arrived.
    const SoapRequest soap = ParseSoap(body);
    log.insert(QStringLiteral("operation"), soap.operation);
    log.insert(QStringLiteral("namespace"), soap.ns);
    log.insert(QStringLiteral("encodingStyle"),
               soap.encodingStyle ? QJsonValue(*soap.encodingStyle) : QJsonValue(QJsonValue::Null));
    // The query document stays out of parts because it is logged in parsed form under document.
    QJsonObject parts;
    for (const auto& [name, value] : soap.parts) {
        if (name != u"QueryXmlDoc")
            parts.insert(name, value);
    }
    log.insert(QStringLiteral("parts"), parts);
    const bool isDocument = soap.operation == u"queryObjectOut" || soap.operation == u"writeObjectOut";
    QJsonObject document;
    if (isDocument) {
        document = DecodeDocument(soap.part(QStringLiteral("QueryXmlDoc")));
        log.insert(QStringLiteral("document"), document);
    }
    if (!soap.error.isEmpty()) {
        answer.insert(QStringLiteral("status"), 500);
        answer.insert(QStringLiteral("fault"), soap.error);
        return finish(
            HttpResponse(500, "Internal Server Error", "text/xml; charset=utf-8", FaultEnvelope(soap.error)));
    }

    // The namespace is checked before faults, so a configured fault never masks a request sent to
    // the wrong namespace.
    if (soap.ns != QLatin1String(kPlatformNamespace)) {
        const QString why =
            QStringLiteral("no operation %1 in the namespace %2").arg(soap.operation, soap.ns);
        answer.insert(QStringLiteral("status"), 500);
        answer.insert(QStringLiteral("fault"), why);
        return finish(
            HttpResponse(500, "Internal Server Error", "text/xml; charset=utf-8", FaultEnvelope(why)));
    }

    // Only queryObjectOut and writeObjectOut supply a jkid that faults can target.
    const QString jkid = isDocument ? soap.part(QStringLiteral("jkid")) : QString();
    const std::optional<PlatformFault> fault = faultFor(soap.operation, jkid);
    if (fault)
        answer.insert(QStringLiteral("fault"), fault->text());
    // Hang, Http500 and SoapFault end the request before any answer is built; the other kinds
    // change the answer further down.
    if (fault && fault->kind == PlatformFault::Kind::Hang) {
        answer.insert(QStringLiteral("status"), 0);
        return finish({});
    }
    if (fault && fault->kind == PlatformFault::Kind::Http500) {
        answer.insert(QStringLiteral("status"), 500);
        return finish(HttpResponse(500, "Internal Server Error", "text/html",
                                   "<html><body><h1>500 Internal Server Error</h1></body></html>"));
    }
    if (fault && fault->kind == PlatformFault::Kind::SoapFault) {
        answer.insert(QStringLiteral("status"), 500);
        return finish(HttpResponse(500, "Internal Server Error", "text/xml; charset=utf-8",
                                   FaultEnvelope(QStringLiteral("simulated platform fault"))));
    }
    // BadTime affects both the getSerTime answer and the sj of 18C50.
    const bool badTime = fault && fault->kind == PlatformFault::Kind::BadTime;
    const QString time = badTime ? kGarbledTime : serverTime();

    QString returned;
    bool isInt = false;
    // Document answers start as code 1. Only 18C50 and 18R03 can add a record; any other jkid gets
    // the head alone.
    if (isDocument) {
        QString code = QStringLiteral("1");
        QString message = QStringLiteral("成功");
        QList<std::pair<QString, QString>> record;
        bool hasRecord = false;
        const QJsonObject decoded = document.value(QStringLiteral("decoded")).toObject();
        if (jkid == u"18C50") {
            record.append({QStringLiteral("sj"), time});
            hasRecord = true;
        } else if (jkid == u"18R03") {
            const auto value = [&decoded](const char* name) {
                return decoded.value(QLatin1String(name)).toString();
            };
            // The lock is held for the whole scan because setVehicles may replace the list from
            // another thread.
            QMutexLocker lock(&mutex_);
            for (const QJsonObject& vehicle : vehicles_) {
                const auto has = [&vehicle](const char* name, const QString& wanted) {
                    return !wanted.isEmpty() && VehicleValue(vehicle.value(QLatin1String(name))) == wanted;
                };
                // A non-empty jylsh decides on its own; otherwise hphm must match together with
                // hpzl; otherwise clsbdh decides. An empty wanted value never matches, so an hphm
                // sent without hpzl finds nothing. The first vehicle in list order that matches
                // wins.
                const bool match =
                    !value("jylsh").isEmpty()
                        ? has("jylsh", value("jylsh"))
                        : (!value("hphm").isEmpty() ? has("hphm", value("hphm")) && has("hpzl", value("hpzl"))
                                                    : has("clsbdh", value("clsbdh")));
                if (match) {
                    // The record lists every field of the vehicle in the object's iteration order,
                    // each as text from VehicleValue.
                    for (auto it = vehicle.begin(); it != vehicle.end(); ++it)
                        record.append({it.key(), VehicleValue(it.value())});
                    hasRecord = true;
                    break;
                }
            }
            // When no vehicle matches, the answer is code -1 with a head and no body.
            if (!hasRecord) {
                code = QStringLiteral("-1");
                message = QStringLiteral("没有找到该车辆");
            }
        }
        // A Code fault overrides both the code and any record, even when a vehicle was found.
        if (fault && fault->kind == PlatformFault::Kind::Code) {
            code = fault->code;
            message = QStringLiteral("simulated error");
            hasRecord = false;
        }
        answer.insert(QStringLiteral("code"), code);
        returned = AnswerDocument(code, message, hasRecord ? &record : nullptr);
        // Malformed replaces the whole document with a truncated one, and Empty replaces it with
        // an empty string; the code logged above is left unchanged.
        if (fault && fault->kind == PlatformFault::Kind::Malformed)
            returned = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><code>1</code>");
        else if (fault && fault->kind == PlatformFault::Kind::Empty)
            returned.clear();
    } else if (soap.operation == u"getSerTime") {
        returned = time;
    } else if (soap.operation == u"isJkxlh") {
        returned = QStringLiteral("1");
        isInt = true;
    }
    // An operation that none of the branches above name still gets HTTP 200 with an empty return
    // value.
    answer.insert(QStringLiteral("status"), 200);
    finish(HttpResponse(200, "OK", "text/xml; charset=utf-8",
                        ReturnEnvelope(soap.operation, QLatin1String(kPlatformNamespace), returned, isInt)));
}

} // namespace twins
