#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>

namespace aux {

// Why a camera did not deliver.
enum class CameraError {
    Unreachable,  // nothing answers at the address (refused, no route, closed at once)
    TimedOut,     // no whole answer in time
    Unauthorized, // the camera refused the login (HTTP 401)
    Insecure,     // it asked for the password in a form that would send it in the clear
    BadPicture,   // the answer is no JPEG picture
    Failed,       // any other answer
};

// A short operator text for the error ("无法连接", "超时", "口令错误", …).
QString CameraErrorText(CameraError error);

// One camera as the station uses it: a check that it answers (made once at start-up), snapshots
// taken on request, and a live picture for the window while the live view is on.
//
// Threads: the owner's (user-interface) thread; the signals are emitted there.
class CameraClient : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Checks that the camera answers and accepts the login: opened() or openFailed() follows.
    virtual void open() = 0;
    // Fetches one snapshot: snapshotFetched() or snapshotFailed() follows with the same tag.
    virtual void fetchSnapshot(std::uint64_t tag) = 0;
    // Forgets every snapshot still under way; no signal follows for them.
    virtual void abortSnapshots() = 0;
    // Live pictures every intervalMs (0 stops them).
    virtual void setLiveView(int intervalMs) = 0;

signals:
    void opened();
    void openFailed(aux::CameraError error, const QString& detail);
    void snapshotFetched(std::uint64_t tag, const QByteArray& jpeg);
    void snapshotFailed(std::uint64_t tag, aux::CameraError error, const QString& detail);
    void liveFrame(const QImage& picture);
};

} // namespace aux
