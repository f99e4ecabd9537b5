/*
 * Owns the two camera clients, relays their signals through lambdas that carry the camera number,
 * and turns them into the window's signals. A generation counter ties pictures to a measurement.
 * captureBoth tags both fetches with the current generation; newMeasurement raises it, aborts the
 * fetches still under way and deletes the old pictures, so any answer with an older tag is
 * dropped. The opening_ flags let each connectCameras call report at most one failure per camera.
 * Pictures are written through QSaveFile.
 */
#include "devices/aux/Cameras.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "devices/aux/HttpCamera.h"
#include "devices/aux/Log.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

namespace aux {

namespace {

QString CameraName(int camera)
{
    // Any number other than 1 gets the second camera's name.
    return camera == 1 ? QStringLiteral("一号相机") : QStringLiteral("二号相机");
}

} // namespace

Cameras::Cameras(std::unique_ptr<CameraClient> camera1, std::unique_ptr<CameraClient> camera2,
                 const QString& imageDirectory, CameraWaits waits, QObject* parent)
    : QObject(parent), clients_{std::move(camera1), std::move(camera2)}, imageDirectory_(imageDirectory),
      waits_(waits)
{
    // A null client gets no connections, so it never produces a signal.
    for (int i = 0; i < kCameras; ++i) {
        CameraClient* client = clients_[size_t(i)].get();
        if (!client)
            continue;
        const int camera = i + 1;
        connect(client, &CameraClient::snapshotFetched, this,
                [this, camera](std::uint64_t tag, const QByteArray& jpeg) { store(camera, tag, jpeg); });
        connect(client, &CameraClient::snapshotFailed, this,
                [this, camera](std::uint64_t tag, CameraError error, const QString& detail) {
                    failed(camera, tag, error, detail);
                });
        connect(client, &CameraClient::opened, this, [this, camera] { openAnswered(camera, true); });
        connect(client, &CameraClient::openFailed, this,
                [this, camera](CameraError, const QString&) { openAnswered(camera, false); });
        connect(client, &CameraClient::liveFrame, this,
                [this, camera](const QImage& picture) { emit liveFrame(camera, picture); });
    }
}

Cameras::~Cameras() = default;

std::unique_ptr<Cameras> Cameras::FromSettings(CameraWaits waits, QObject* parent)
{
    namespace user = config::keys::user;
    const QString name = config::SettingText(user::CameraUser);
    const QString password = config::SettingText(user::CameraPassword);
    HttpCameraOptions options;
    options.snapshotPath = config::SettingText(config::keys::camera::SnapshotPath);
    // Returns null for an unset or unusable address; such a camera then fails at once in
    // connectCameras and blocks captureBoth.
    auto make = [&](const config::TextKey& key) -> std::unique_ptr<CameraClient> {
        // The default addresses are somebody's LAN: a camera is only asked for at an address given.
        const std::optional<QVariant> stored = config::StoredSetting(key.id);
        if (!stored) {
            qCWarning(lcAux, "%s/%s is not set: no camera there", key.id.section, key.id.name);
            return nullptr;
        }
        const QString address = stored->toString();
        // The address is checked by building the snapshot URL from it, which refuses anything that
        // is not a host or host:port.
        if (!CameraSnapshotUrl(address, options.snapshotPath).isValid()) {
            qCWarning(lcAux, "camera address \"%s\" is no host or host:port", qPrintable(address));
            return nullptr;
        }
        return std::make_unique<HttpCameraClient>(address, name, password, options);
    };
    return std::make_unique<Cameras>(make(user::FrontCameraIP), make(user::RearCameraIP),
                                     config::SettingText(config::keys::paths::ImageDirectory), waits, parent);
}

QString Cameras::ConnectionFailedText(int camera)
{
    return CameraName(camera) + QStringLiteral("连接失败，请检查连接是否正常，电源是否开启？");
}

int Cameras::ConnectionFailedCode(int camera)
{
    return camera == 1 ? 2 : 3;
}

QString Cameras::picturePath(int camera) const
{
    return QDir(imageDirectory_).filePath(QStringLiteral("%1.jpg").arg(camera));
}

CameraClient* Cameras::client(int camera) const
{
    // A number outside 1 to 2 gives null rather than indexing out of range.
    return camera >= 1 && camera <= kCameras ? clients_[size_t(camera - 1)].get() : nullptr;
}

void Cameras::connectCameras()
{
    for (int camera = 1; camera <= kCameras; ++camera) {
        CameraClient* client = this->client(camera);
        if (!client) {
            emit connectionFailed(camera, ConnectionFailedCode(camera), ConnectionFailedText(camera));
            continue;
        }
        // The flag is set before open() because a client may answer inside the call, as
        // HttpCameraClient does when its address is invalid.
        opening_[size_t(camera - 1)] = true;
        client->open();
        // The live view is started whatever the open check later answers.
        client->setLiveView(waits_.liveIntervalMs);
    }
}

void Cameras::openAnswered(int camera, bool ok)
{
    bool& opening = opening_[size_t(camera - 1)];
    // An answer without an open pending is ignored, so a second answer cannot report the camera
    // twice.
    if (!opening)
        return;
    opening = false;
    if (!ok)
        emit connectionFailed(camera, ConnectionFailedCode(camera), ConnectionFailedText(camera));
}

void Cameras::captureBoth()
{
    if (!bothSetUp()) {
        qCInfo(lcAux, "cameras: not both set up, no pictures taken");
        return;
    }
    // The generation is captured so that a new measurement during the delay cancels camera 2's
    // picture when the timer fires.
    const std::uint64_t generation = generation_;
    capture(1, generation);
    // With a delay of 0 or less, both pictures are requested at once.
    if (waits_.secondCameraDelayMs <= 0) {
        capture(2, generation);
        return;
    }
    QTimer::singleShot(waits_.secondCameraDelayMs, this, [this, generation] { capture(2, generation); });
}

void Cameras::capture(int camera, std::uint64_t generation)
{
    if (generation != generation_)
        return; // a new measurement began in the meantime
    // The client is not null here: captureBoth only gets this far when both cameras are set up.
    client(camera)->fetchSnapshot(generation);
}

void Cameras::store(int camera, std::uint64_t tag, const QByteArray& jpeg)
{
    // The tag is the generation the fetch was started with; any other value belongs to an earlier
    // vehicle.
    if (tag != generation_) {
        qCInfo(lcAux, "camera %d: a picture of the previous vehicle came late and is dropped", camera);
        return;
    }
    const QString path = picturePath(camera);
    // Created on every store so a folder removed since the last picture is made again.
    QDir().mkpath(imageDirectory_);
    QSaveFile file(path);
    // A short write fails like a failed open; commit() renames the temporary file over the old
    // picture only when everything was written.
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        qCWarning(lcAux, "camera %d: cannot write %s: %s", camera, qPrintable(path),
                  qPrintable(file.errorString()));
        emit pictureFailed(camera, CameraName(camera) + QStringLiteral("图片无法保存"));
        return;
    }
    emit pictureReady(camera, path);
}

void Cameras::failed(int camera, std::uint64_t tag, CameraError error, const QString& detail)
{
    if (tag != generation_)
        return;
    Q_UNUSED(detail);
    emit pictureFailed(camera, CameraName(camera) + QStringLiteral("抓拍失败：") + CameraErrorText(error));
}

void Cameras::newMeasurement()
{
    // Raising the generation also drops answers from clients that report after the abort.
    ++generation_;
    for (const auto& client : clients_)
        if (client)
            client->abortSnapshots();
    for (int camera = 1; camera <= kCameras; ++camera)
        QFile::remove(picturePath(camera));
}

} // namespace aux
