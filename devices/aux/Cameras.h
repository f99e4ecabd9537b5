#pragma once

#include "devices/aux/CameraClient.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace aux {

struct CameraWaits
{
    int secondCameraDelayMs = 50; // camera 2 is taken this long after camera 1
    int liveIntervalMs = 500;     // live pictures; 0 for none

    static CameraWaits None() { return {0, 0}; }
};

// The lane's two cameras as the window uses them: camera 1 (front, V1.0/FrontCameraIP) and camera 2
// (rear, RearCameraIP), both with V1.0/CameraUser and CameraPassword.
//
// Pictures are written to "<image folder>/1.jpg" and "2.jpg" ([Paths] ImageDirectory) through a
// temporary file renamed into place, so that a reader never sees half a picture. A picture that
// arrives after the next new measurement began belongs to the previous vehicle and is dropped.
//
// Threads: the owner's (user-interface) thread; the signals are emitted there.
class Cameras : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCameras = 2;

    // A null client is a camera that could not be set up (no valid address); captures then need both.
    Cameras(std::unique_ptr<CameraClient> camera1, std::unique_ptr<CameraClient> camera2,
            const QString& imageDirectory, CameraWaits waits = {}, QObject* parent = nullptr);
    ~Cameras() override;

    // HTTP cameras at the configured addresses with the configured login, pictures into the configured
    // image folder. A camera whose address was never set is not set up (its connection fails at once):
    // the default addresses are never tried.
    static std::unique_ptr<Cameras> FromSettings(CameraWaits waits = {}, QObject* parent = nullptr);

    // Main-window construction: checks that both cameras answer (a failure is reported once, with the
    // control host's status code) and starts the live pictures.
    void connectCameras();
    // VehicleOut: camera 1 now, camera 2 a moment later; only when both cameras are set up.
    void captureBoth();
    // NewMeasurement: pictures still under way are dropped and the previous pictures deleted.
    void newMeasurement();

    QString picturePath(int camera) const;
    CameraClient* client(int camera) const;
    bool bothSetUp() const { return clients_[0] && clients_[1]; }

    // "一号相机连接失败，请检查连接是否正常，电源是否开启？" and the same for "二号相机".
    static QString ConnectionFailedText(int camera);
    // The control host's status code of a camera that failed to connect: 2 and 3.
    static int ConnectionFailedCode(int camera);

signals:
    // At most once per camera and connectCameras call.
    void connectionFailed(int camera, int hostStatusCode, const QString& message);
    void pictureReady(int camera, const QString& path);
    // No picture this time; statusText is for the status line ("一号相机抓拍失败：无法连接").
    void pictureFailed(int camera, const QString& statusText);
    void liveFrame(int camera, const QImage& picture);

private:
    void openAnswered(int camera, bool ok);
    void capture(int camera, std::uint64_t generation);
    void store(int camera, std::uint64_t tag, const QByteArray& jpeg);
    void failed(int camera, std::uint64_t tag, CameraError error, const QString& detail);

    std::array<std::unique_ptr<CameraClient>, kCameras> clients_;
    QString imageDirectory_;
    CameraWaits waits_;
    std::array<bool, kCameras> opening_{};
    std::uint64_t generation_ = 1;
};

} // namespace aux
