#pragma once

#include "devices/aux/AxleSensor.h"
#include "devices/aux/Cameras.h"
#include "devices/aux/LedScreen.h"
#include "devices/aux/WeighingDevice.h"
#include "devices/aux/Weight.h"
#include "workflow/Peripherals.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace aux {

// What the window gives the auxiliary devices. Everything outlives the StationAux.
struct AuxEnvironment
{
    // The status line: the LED library's refusals and absence, a picture not taken, the start-axle
    // selector that does not fit.
    std::function<void(const QString&)> status;
    // A picture the camera (1 or 2) has just written, to be shown in its place on the measuring screen.
    std::function<void(int camera, const QString& path)> showPicture;
    // The front scanner's current distance (mm), read on the axle sensor's sampling thread: it must
    // not block.
    AxleSensor::DistanceSource frontDistance;
    LedPauses ledPauses{};
    CameraWaits cameraWaits{};
};

// The lane-exit LED screen, the two cameras, the axle-distance sensor and the weighing device of a
// station, made from the settings in one place, and the measuring cycle's views of them
// (workflow::LedScreen, Cameras, AxleSensor).
//
// Nothing is opened by construction: start() does what the main window's construction does (greeting,
// camera connection, axle port when axle distances are measured, weighing when kerb mass is read
// automatically), farewell() what the exit does.
//
// Threads: the owner's (user-interface) thread; the signals are emitted there.
class StationAux : public QObject
{
    Q_OBJECT

public:
    // The devices from the settings: [LED], V1.0 camera addresses and login, [Paths] ImageDirectory.
    explicit StationAux(AuxEnvironment environment, QObject* parent = nullptr);
    // With the LED screen's options and the cameras given.
    StationAux(AuxEnvironment environment, LedScreen::Options led, std::unique_ptr<Cameras> cameras,
               QObject* parent = nullptr);
    ~StationAux() override;
    StationAux(const StationAux&) = delete;
    StationAux& operator=(const StationAux&) = delete;

    // Main-window construction: the LED greeting, the cameras' connection (a failure comes as
    // cameraConnectionFailed), the axle port with V1.0/CheckAxisDisatnce, the weighing device with
    // V1.0/MeasureWeight and CheckWeight.
    void start();
    // The exit was confirmed: the LED screen says goodbye (the library's screen closes).
    void farewell();

    // `others` with the LED screen, the cameras and the axle sensor taken from here.
    workflow::Peripherals over(workflow::Peripherals others) const;

    // "启用整备质量测量" or "自动读取" switched: the weighing device reads while both are on.
    bool applyWeighing(bool measureWeight, bool automaticReading);
    // GetWeight: the kerb mass from V1.0/MeasureWeightFile, or the text for the status line.
    static WeightFileResult KerbMassFromFile();

    LedScreen& led() { return *led_; }
    Cameras& cameras() { return *cameras_; }
    AxleSensor& axleSensor() { return *axles_; }
    WeighingDevice& weighing() { return *weighing_; }

signals:
    // Once per camera at start(), for a camera with an address that does not answer: the control
    // host's status code (2, 3) and the text for the operator. A camera without an address is not
    // installed and reported in the log only.
    void cameraConnectionFailed(int camera, int hostStatusCode, const QString& message);
    // The weighing device's reading, for edit_Weight.
    void weightRead(int kilograms);

private:
    class Led;
    class Pictures;
    class Axles;

    void wire();
    void say(const QString& text) const;

    AuxEnvironment environment_;
    std::unique_ptr<LedScreen> led_;
    std::unique_ptr<Cameras> cameras_;
    std::unique_ptr<AxleSensor> axles_;
    std::unique_ptr<WeighingDevice> weighing_;
    std::unique_ptr<Led> ledView_;
    std::unique_ptr<Pictures> picturesView_;
    std::unique_ptr<Axles> axlesView_;
};

} // namespace aux
