/*
 * Builds a station's LED screen, cameras, axle sensor and weighing device, and adapts them to the
 * measuring cycle's interfaces. The three nested adapters hold references to the devices, and
 * over() hands them to the cycle. wire() routes the devices' signals to an adapter, to the
 * environment's callbacks, or out as this object's own signals. start() opens what the settings
 * ask for, and the destructor closes the axle sensor and the weighing device first.
 */
#include "devices/aux/StationAux.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "devices/aux/Log.h"

#include <utility>

namespace aux {

// The screen's own texts for the status line come as a signal during the call; the cycle wants them
// as the call's answer.
class StationAux::Led final : public workflow::LedScreen
{
public:
    explicit Led(aux::LedScreen& screen) : screen_(screen) {}

    // Texts the screen says while no cycle call runs (the greeting's) go to the status line.
    bool capturing() const { return capturing_; }
    // Called from the statusText handler in wire() while a call is capturing.
    void take(const QString& text) { answer_ = text; }

    std::optional<QString> showWaiting(const QString& plateNumber) override
    {
        return call([&] { screen_.showWaiting(plateNumber); });
    }
    std::optional<QString> showMeasuring(const QString& plateNumber) override
    {
        return call([&] { screen_.showMeasuring(plateNumber); });
    }
    std::optional<QString> showResult(const Result& result) override
    {
        return call([&] { screen_.showResult(result.summary, result.outlinePassed); });
    }
    std::optional<QString> showOverSpeed() override
    {
        return call([&] { screen_.showOverSpeed(); });
    }

private:
    // When the screen emits statusText on this thread during show(), the connection in wire() runs
    // at once and take() fills answer_ before show() returns. The exchange leaves answer_ empty
    // for the next call, and a call whose screen says nothing returns nullopt.
    template <typename F> std::optional<QString> call(F&& show)
    {
        answer_.reset();
        capturing_ = true;
        show();
        capturing_ = false;
        return std::exchange(answer_, std::nullopt);
    }

    aux::LedScreen& screen_;
    bool capturing_ = false;
    std::optional<QString> answer_;
};

class StationAux::Pictures final : public workflow::Cameras
{
public:
    explicit Pictures(aux::Cameras& cameras) : cameras_(cameras) {}

    void captureVehicle() override { cameras_.captureBoth(); }
    void cancelCapture() override { cameras_.newMeasurement(); }

private:
    aux::Cameras& cameras_;
};

class StationAux::Axles final : public workflow::AxleSensor
{
public:
    explicit Axles(aux::AxleSensor& sensor) : sensor_(sensor) {}

    void startSampling() override
    {
        // A closed port is a sensor the station does without (said when it failed to open).
        sensor_.startSampling();
    }
    void stopSampling() override { sensor_.stopSampling(); }
    void clearSamples() override { sensor_.clearSamples(); }

    Result evaluatePass(const Pass& pass) override
    {
        // The front sensor's record file: a prefix "A01" gives "A01F.rec".
        const QString front = pass.recordPrefix + QStringLiteral("F.rec");
        std::vector<AxleSample> samples;
        // An offline pass replays samples from that file, while a live pass finishes sampling and
        // writes them there. A failed write only costs a later replay.
        if (pass.offline) {
            samples = sensor_.finishOfflinePass(front);
        } else {
            bool written = true;
            samples = sensor_.finishLivePass(front, &written);
            if (!written)
                qCWarning(lcAux, "axle samples: %s cannot be written; an offline replay will miss them",
                          qPrintable(front));
        }
        // Without kingpin measuring, the kingpin position passed is 0, whatever the pass holds.
        AxleContext context = AxleContext::FromSettings(pass.vehicleType, pass.startAxle,
                                                        pass.kingpin ? pass.kingpinPosition : 0);
        context.kingpinMeasuring = pass.kingpin;
        const AxleFields fields = EvaluateAxles(samples, context);
        // FindAxles runs here only for the count in the log.
        qCInfo(lcAux, "axle samples: %zu, %zu axles", samples.size(), FindAxles(samples).size());
        Result result;
        // Only the fields the evaluation filled get a text, at the same index; the others stay as
        // Result made them.
        for (size_t i = 0; i < fields.values.size(); ++i)
            if (fields.values[i])
                result.measured[i] = QString::number(*fields.values[i]);
        result.status = fields.status.value_or(QString());
        return result;
    }

private:
    aux::AxleSensor& sensor_;
};

namespace {

LedScreen::Options LedOptions(const AuxEnvironment& environment)
{
    // The screen's options from the settings, with the pauses the environment asks for.
    LedScreen::Options options = LedScreen::OptionsFromSettings();
    options.pauses = environment.ledPauses;
    return options;
}

} // namespace

StationAux::StationAux(AuxEnvironment environment, QObject* parent)
    : StationAux(environment, LedOptions(environment), Cameras::FromSettings(environment.cameraWaits), parent)
{
}

// The views are made after the devices because they take references to them. The member
// declaration order makes that happen, and destruction in reverse removes the views before the
// devices.
StationAux::StationAux(AuxEnvironment environment, LedScreen::Options led, std::unique_ptr<Cameras> cameras,
                       QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      led_(std::make_unique<LedScreen>(std::move(led))), cameras_(std::move(cameras)),
      axles_(std::make_unique<AxleSensor>()), weighing_(std::make_unique<WeighingDevice>()),
      ledView_(std::make_unique<Led>(*led_)), picturesView_(std::make_unique<Pictures>(*cameras_)),
      axlesView_(std::make_unique<Axles>(*axles_))
{
    wire();
}

StationAux::~StationAux()
{
    // The sampling and reading threads stop before what they call goes.
    axles_->close();
    weighing_->close();
}

void StationAux::wire()
{
    // A text said during a cycle call becomes that call's answer; any other text, such as the
    // greeting's, goes to the status line.
    connect(led_.get(), &LedScreen::statusText, this, [this](const QString& text) {
        if (ledView_->capturing())
            ledView_->take(text);
        else
            say(text);
    });
    connect(cameras_.get(), &Cameras::connectionFailed, this,
            [this](int camera, int hostStatusCode, const QString& message) {
                // A camera without an address is one the lane does not have (said in the log when the
                // cameras were made), not one that failed.
                if (cameras_->client(camera))
                    emit cameraConnectionFailed(camera, hostStatusCode, message);
            });
    connect(cameras_.get(), &Cameras::pictureReady, this, [this](int camera, const QString& path) {
        // The environment may leave showPicture unset, and then pictures are not shown.
        if (environment_.showPicture)
            environment_.showPicture(camera, path);
    });
    connect(cameras_.get(), &Cameras::pictureFailed, this, [this](int, const QString& text) { say(text); });
    // The weighing device emits on its reader thread, so the automatic connection is queued and
    // this object's weightRead leaves on this object's thread.
    connect(weighing_.get(), &WeighingDevice::weightRead, this, &StationAux::weightRead);
    if (environment_.frontDistance)
        axles_->setDistanceSource(environment_.frontDistance);
}

void StationAux::say(const QString& text) const
{
    if (environment_.status)
        environment_.status(text);
}

void StationAux::start()
{
    namespace user = config::keys::user;
    led_->greet();
    cameras_->connectCameras();
    // Opened only when axle distances are checked and the port is not already open; a failure is
    // logged and the station goes on without them.
    if (config::SettingBool(user::CheckAxisDisatnce) && !axles_->isOpen() && !axles_->openFromSettings())
        qCWarning(lcAux, "axle sensor: no port; axle distances are not measured");
    applyWeighing(config::SettingBool(user::MeasureWeight), config::SettingBool(user::CheckWeight));
}

void StationAux::farewell()
{
    led_->farewell();
}

workflow::Peripherals StationAux::over(workflow::Peripherals others) const
{
    // The pointers stay owned here and are valid only while this StationAux lives.
    others.led = ledView_.get();
    others.cameras = picturesView_.get();
    others.axles = axlesView_.get();
    return others;
}

bool StationAux::applyWeighing(bool measureWeight, bool automaticReading)
{
    return weighing_->apply(measureWeight, automaticReading);
}

WeightFileResult StationAux::KerbMassFromFile()
{
    return ReadWeightFile(config::SettingText(config::keys::user::MeasureWeightFile));
}

} // namespace aux
