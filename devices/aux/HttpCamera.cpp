/*
 * Implements the camera client over HTTP GET requests to a single snapshot URL. The open check,
 * the snapshots and the live view all fetch that URL, each with its own timeout, and requests_
 * records the purpose of every reply. finished maps each outcome to a CameraError. A 401 with a
 * digest challenge is answered once more with an Authorization header. Bodies that grow beyond
 * maxPictureBytes are aborted during the download. The live view runs on a timer with at most one
 * request under way.
 */
#include "devices/aux/HttpCamera.h"

#include "devices/aux/Log.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

namespace aux {

namespace {

constexpr int kLiveTimeoutMs = 2000;
const char* const kTooLarge = "kestranTooLarge";

bool IsJpeg(const QByteArray& body, QImage* picture)
{
    // The leading bytes are checked before the full decode, so other bodies are refused cheaply.
    if (!body.startsWith("\xFF\xD8\xFF"))
        return false;
    QImage image;
    if (!image.loadFromData(body, "JPEG") || image.isNull())
        return false;
    if (picture)
        *picture = std::move(image);
    return true;
}

} // namespace

QString CameraErrorText(CameraError error)
{
    switch (error) {
    case CameraError::Unreachable:
        return QStringLiteral("无法连接");
    case CameraError::TimedOut:
        return QStringLiteral("超时");
    case CameraError::Unauthorized:
        return QStringLiteral("登录名或口令错误");
    case CameraError::Insecure:
        return QStringLiteral("相机要求明文传送口令，已拒绝");
    case CameraError::BadPicture:
        return QStringLiteral("图片无效");
    case CameraError::Failed:
        break;
    }
    return QStringLiteral("相机应答错误");
}

QUrl CameraSnapshotUrl(const QString& address, const QString& snapshotPath)
{
    QString host = address.trimmed();
    int port = -1; // the scheme's
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        port = host.mid(colon + 1).toInt(&ok);
        // A port that is not a number or lies outside 1 to 65535, as in "host:", gives an empty
        // URL.
        if (!ok || port < 1 || port > 65535)
            return {};
        host.truncate(colon);
    }
    // Refusing '/' and '@' keeps a path or a login from coming in through the address.
    if (host.isEmpty() || host.contains(u'/') || host.contains(u'@'))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    if (colon >= 0)
        url.setPort(port);
    // A picture path may carry a query ("/cgi-bin/snapshot.cgi?channel=1").
    const qsizetype question = snapshotPath.indexOf(u'?');
    // With no '?', index -1 makes left() return the whole path.
    const QString path = snapshotPath.left(question);
    url.setPath(path.startsWith(u'/') ? path : u'/' + path);
    if (question >= 0)
        url.setQuery(snapshotPath.mid(question + 1));
    // Callers test isValid() on the result, and the empty QUrl returned here fails that test.
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

HttpCameraClient::HttpCameraClient(const QString& address, const QString& user, const QString& password,
                                   HttpCameraOptions options, QObject* parent)
    : CameraClient(parent), url_(CameraSnapshotUrl(address, options.snapshotPath)), user_(user),
      password_(password), options_(std::move(options))
{
    // No redirects: the login is for this camera only. The access manager's own authentication is
    // not used (it would answer a basic challenge with the password in the clear).
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(&network_, &QNetworkAccessManager::finished, this, &HttpCameraClient::finished);
    connect(&live_, &QTimer::timeout, this, &HttpCameraClient::fetchLive);
}

// Disconnecting before the aborts keeps finished from running for replies aborted while the object
// is being destroyed.
HttpCameraClient::~HttpCameraClient()
{
    live_.stop();
    // The replies go with the access manager; none of them may report any more.
    disconnect(&network_, nullptr, this, nullptr);
    for (auto& [reply, request] : requests_)
        reply->abort();
}

QNetworkReply* HttpCameraClient::get(const Request& r)
{
    QNetworkRequest request(url_);
    request.setTransferTimeout(r.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (challenge_) {
        // Once a challenge is known, every request carries a fresh random cnonce and the next
        // nonce count, so the camera sees no repeated answer.
        const QByteArray cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        request.setRawHeader("Authorization",
                             DigestAuthorization(*challenge_, user_.toUtf8(), password_.toUtf8(), "GET",
                                                 url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                                                 cnonce, ++nonceCount_));
    }
    QNetworkReply* reply = network_.get(request);
    requests_[reply] = r;
    const qint64 limit = options_.maxPictureBytes;
    // The connection's context is the reply, so it ends with the reply. An oversized body is
    // marked and aborted; finished then sees the mark and reports BadPicture instead of a timeout.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
    return reply;
}

void HttpCameraClient::open()
{
    // The failure is emitted synchronously, inside the call.
    if (!url_.isValid()) {
        emit openFailed(CameraError::Unreachable, QStringLiteral("no valid camera address"));
        return;
    }
    get({Purpose::Open, 0, options_.openTimeoutMs});
}

void HttpCameraClient::fetchSnapshot(std::uint64_t tag)
{
    if (!url_.isValid()) {
        emit snapshotFailed(tag, CameraError::Unreachable, QStringLiteral("no valid camera address"));
        return;
    }
    get({Purpose::Snapshot, tag, options_.snapshotTimeoutMs});
}

void HttpCameraClient::abortSnapshots()
{
    // Entries are erased before the abort, so finished finds no entry and stays silent. The reply
    // is deleted here because finished will not do it. Open and live requests are left running.
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->second.purpose != Purpose::Snapshot) {
            ++it;
            continue;
        }
        QNetworkReply* reply = it->first;
        it = requests_.erase(it);
        reply->abort();
        reply->deleteLater();
    }
}

void HttpCameraClient::setLiveView(int intervalMs)
{
    if (intervalMs <= 0 || !url_.isValid()) {
        live_.stop();
        return;
    }
    live_.start(intervalMs);
    // The first picture is fetched at once instead of after one interval.
    fetchLive();
}

void HttpCameraClient::fetchLive()
{
    if (liveReply_)
        return; // the last picture is still coming
    // The timeout is four intervals, bounded to 500 to 2000 ms: an interval of 100 gives 500, 300
    // gives 1200 and 500 gives 2000.
    liveReply_ = get({Purpose::Live, 0, std::min(kLiveTimeoutMs, std::max(live_.interval() * 4, 500))});
}

bool HttpCameraClient::answerChallenge(QNetworkReply* reply, const Request& request, CameraError& error,
                                       QString& detail)
{
    const QByteArray header = reply->rawHeader("WWW-Authenticate");
    const std::optional<DigestChallenge> challenge = ParseDigestChallenge(header);
    detail = QStringLiteral("HTTP 401");
    // Only a digest challenge is answered; a header that mentions basic is reported as Insecure
    // and anything else as Failed.
    if (!challenge) {
        // Anything but a digest (a basic challenge above all) would carry the password in the clear.
        error = header.toLower().contains("basic") ? CameraError::Insecure : CameraError::Failed;
        return false;
    }
    error = CameraError::Unauthorized;
    challenge_ = challenge;
    // The stored challenge serves every later request, and its nonce count starts again at 1.
    nonceCount_ = 0;
    // A second 401 after the retry is final and is reported as Unauthorized.
    if (request.retried)
        return false;
    Request again = request;
    again.retried = true;
    QNetworkReply* next = get(again);
    if (request.purpose == Purpose::Live)
        liveReply_ = next;
    return true;
}

void HttpCameraClient::finished(QNetworkReply* reply)
{
    // A reply without an entry was aborted by abortSnapshots or during destruction and reports
    // nothing.
    const auto it = requests_.find(reply);
    if (it == requests_.end())
        return; // aborted by us
    const Request request = it->second;
    // The entry is erased first so that a retry from answerChallenge can record its own reply.
    requests_.erase(it);
    reply->deleteLater();

    std::optional<CameraError> error;
    QString detail;
    QByteArray body;
    QImage picture;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply->error()) {
    case QNetworkReply::NoError:
        body = reply->readAll();
        // A finished transfer with a status other than 200 counts as Failed and keeps the status
        // in the detail.
        if (status != 200) {
            error = CameraError::Failed;
            detail = QStringLiteral("HTTP %1").arg(status);
        } else if (!IsJpeg(body, request.purpose == Purpose::Snapshot ? nullptr : &picture)) {
            error = CameraError::BadPicture;
            detail = QStringLiteral("%1 bytes that are no JPEG picture").arg(body.size());
        }
        break;
    case QNetworkReply::AuthenticationRequiredError: {
        CameraError refusal = CameraError::Unauthorized;
        if (answerChallenge(reply, request, refusal, detail))
            return; // asked again, with the login
        error = refusal;
        break;
    }
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // A cancel or timeout counts as TimedOut unless the size limit in get marked the reply.
        error = reply->property(kTooLarge).toBool() ? CameraError::BadPicture : CameraError::TimedOut;
        detail = reply->errorString();
        break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        error = CameraError::Unreachable;
        detail = reply->errorString();
        break;
    default:
        error = CameraError::Failed;
        detail = status > 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
    }

    // The live view asks again and again: its failures would flood the log.
    if (error && request.purpose != Purpose::Live)
        qCInfo(lcAux, "camera %s: %s (%s)", qPrintable(url_.toDisplayString()),
               qPrintable(CameraErrorText(*error)), qPrintable(detail));
    // A failed live picture emits nothing; the timer simply asks again.
    switch (request.purpose) {
    case Purpose::Open:
        if (error)
            emit openFailed(*error, detail);
        else
            emit opened();
        break;
    case Purpose::Snapshot:
        if (error)
            emit snapshotFailed(request.tag, *error, detail);
        else
            emit snapshotFetched(request.tag, body);
        break;
    case Purpose::Live:
        if (!error)
            emit liveFrame(picture);
        break;
    }
}

} // namespace aux
