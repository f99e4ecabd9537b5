#pragma once

#include "devices/aux/LedLibrary.h"
#include "devices/aux/LedMessages.h"
#include "devices/aux/SerialLed.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace aux {

// The lane-exit LED screen as the window uses it: one call per moment of the workflow, whichever
// controller [LED] LEDType names (1 the vendor library, 2 the serial controller, anything else none).
//
// The library's screen is in use once the greeting was shown; after a failed greeting later texts
// are not sent (the screen stays as it was). Without the library the station says so once on the
// status line and goes on without a screen. A serial port that cannot be opened leaves the screen
// silent without a message.
//
// Threads: the owner's (user-interface) thread only.
class LedScreen : public QObject
{
    Q_OBJECT

public:
    enum class Kind { None, Library, Serial };

    struct Options
    {
        Kind kind = Kind::None;
        int port = 1;
        int baudRate = 57600;
        QString libraryPath;
        LedPauses pauses;
    };
    // [LED] LEDType, LEDPort, LEDBaudrate and LibraryPath.
    static Options OptionsFromSettings();
    static Kind KindOfType(int ledType);

    explicit LedScreen(Options options, QObject* parent = nullptr);
    ~LedScreen() override;

    // Main-window construction: opens the port or loads the library and shows the greeting.
    void greet();
    // NewMeasurement, when the next vehicle may come: "\n请在停车线前停车\n等待测量指令" / "号牌" + plate.
    void showWaiting(const QString& plate);
    // StartMeasure succeeded: "\n请控制车速!" / "号牌" + plate and "请注意控制车速!".
    void showMeasuring(const QString& plate);
    // ScanComplete, after the judgement. On the serial screen with the verdict shown, the headline
    // ("测量结果:合格"/"测量结果:不合格") also goes to the status line.
    void showResult(const LedResult& result);
    // VehicleSpeedIsOverSpeed: "超过限定车速".
    void showOverSpeed();
    // Leaving the program: the library's screen is closed, the serial screen greets again. Returns
    // once the serial frames are written (with their pauses), so the port may close after it.
    void farewell();

    Kind kind() const { return options_.kind; }
    // The library's screen showed the greeting and takes the later texts.
    bool libraryScreenInUse() const { return libraryInUse_; }
    SerialLed* serial() { return serial_.get(); }
    LedLibrary* library() { return library_.get(); }

signals:
    // A text for the status line: the library's refusals, its absence (once).
    void statusText(const QString& text);

private:
    void show(const LedMessage& message);
    void showOnLibrary(const LedLibraryText& text);

    Options options_;
    std::unique_ptr<SerialLed> serial_;
    std::unique_ptr<LedLibrary> library_;
    bool libraryInUse_ = false;
    bool libraryMissingReported_ = false;
};

} // namespace aux
