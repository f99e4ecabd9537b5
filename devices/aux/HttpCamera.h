#pragma once

#include "devices/aux/CameraClient.h"
#include "devices/aux/HttpDigest.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <map>
#include <optional>

class QNetworkReply;

namespace aux {

struct HttpCameraOptions
{
    QString snapshotPath = QStringLiteral("/snapshot.jpg");
    int openTimeoutMs = 3000;
    int snapshotTimeoutMs = 3000;
    // A picture larger than this is no snapshot.
    qint64 maxPictureBytes = 16 * 1024 * 1024;
};

// A camera's address as configured: "host" or "host:port" (port 80 by default), an IPv4 address or
// a name. Invalid when it is neither.
QUrl CameraSnapshotUrl(const QString& address, const QString& snapshotPath);

// A camera that serves its snapshot as a JPEG picture over HTTP. The login name and password are
// answered only to a digest challenge (never sent in the clear, never put into the address, never
// logged); a camera that asks for them in the clear gets nothing. The last challenge is answered
// again with the next requests, so that a live view costs one request per picture; a refused answer
// is retried once with the fresh challenge. Each answer must be a JPEG picture (checked by decoding
// it) within the size limit and the time-out.
class HttpCameraClient : public CameraClient
{
    Q_OBJECT

public:
    HttpCameraClient(const QString& address, const QString& user, const QString& password,
                     HttpCameraOptions options = {}, QObject* parent = nullptr);
    ~HttpCameraClient() override;

    void open() override;
    void fetchSnapshot(std::uint64_t tag) override;
    void abortSnapshots() override;
    void setLiveView(int intervalMs) override;

    const QUrl& url() const { return url_; }

private:
    enum class Purpose { Open, Snapshot, Live };
    struct Request
    {
        Purpose purpose;
        std::uint64_t tag = 0;
        int timeoutMs = 0;
        bool retried = false; // sent again after a refusal
    };

    QNetworkReply* get(const Request& request);
    void finished(QNetworkReply* reply);
    // A 401 answer: sends the request again with the fresh challenge answered (true), or not.
    bool answerChallenge(QNetworkReply* reply, const Request& request, CameraError& error, QString& detail);
    void fetchLive();

    QUrl url_;
    QString user_;
    QString password_;
    HttpCameraOptions options_;
    QNetworkAccessManager network_;
    std::optional<DigestChallenge> challenge_;
    unsigned nonceCount_ = 0;
    std::map<QNetworkReply*, Request> requests_;
    QTimer live_;
    QPointer<QNetworkReply> liveReply_;
};

} // namespace aux
