/*
 * Routes each workflow moment to whichever LED controller the settings chose. The first greeting
 * creates and opens the serial controller, or creates and loads the library. Every later call goes
 * through show(), which picks the library text or the serial lines. Whether the library's screen
 * takes those later texts rests on libraryInUse_, which only greet() sets.
 */
#include "devices/aux/LedScreen.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "devices/aux/Log.h"

namespace aux {

namespace keys = config::keys::led;

LedScreen::Options LedScreen::OptionsFromSettings()
{
    Options o;
    o.kind = KindOfType(config::SettingInt(keys::LEDType));
    o.port = config::SettingInt(keys::LEDPort);
    o.baudRate = config::SettingInt(keys::LEDBaudrate);
    o.libraryPath = config::SettingText(keys::LibraryPath);
    return o;
}

LedScreen::Kind LedScreen::KindOfType(int ledType)
{
    // Only 1 and 2 name a controller. Values such as 0, 3 or a negative number give None, and
    // show() then does nothing because serial_ stays empty.
    switch (ledType) {
    case 1:
        return Kind::Library;
    case 2:
        return Kind::Serial;
    default:
        return Kind::None;
    }
}

LedScreen::LedScreen(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

LedScreen::~LedScreen() = default;

void LedScreen::greet()
{
    const LedMessage message = LedStartupMessage();
    if (options_.kind == Kind::Serial) {
        if (!serial_) {
            serial_ = std::make_unique<SerialLed>(options_.pauses);
            // The result of opening the port is not checked here.
            serial_->open(options_.port, options_.baudRate);
        }
        serial_->show(message.serial);
        return;
    }
    if (options_.kind != Kind::Library)
        return;
    // The load is tried only at the first greeting. A later greet after a failure returns without
    // trying again; one after a success shows the greeting again.
    if (!library_)
        library_ = std::make_unique<LedLibrary>(options_.libraryPath);
    else if (!library_->loaded())
        return; // said once already
    if (!library_->load()) {
        qCWarning(lcAux, "LED library %s cannot be loaded (%s); going on without the LED screen",
                  qPrintable(options_.libraryPath), qPrintable(library_->errorString()));
        if (!libraryMissingReported_) {
            libraryMissingReported_ = true;
            emit statusText(QStringLiteral("LED屏控制库无法加载，LED屏不显示"));
        }
        return;
    }
    // The startup message always carries a library text, so the dereference has a value.
    const LedLibrary::ShowResult result = library_->show(*message.library);
    // Only the greeting's result decides this; a failed later show leaves it set.
    libraryInUse_ = result == LedLibrary::ShowResult::Shown;
    if (const QString text = LedLibraryStatusText(result); !text.isEmpty())
        emit statusText(text);
}

void LedScreen::showOnLibrary(const LedLibraryText& text)
{
    // libraryInUse_ being true implies library_ exists, since only greet() sets it, after creating
    // one.
    if (!libraryInUse_)
        return;
    if (const QString status = LedLibraryStatusText(library_->show(text)); !status.isEmpty())
        emit statusText(status);
}

void LedScreen::show(const LedMessage& message)
{
    if (options_.kind == Kind::Library) {
        if (message.library)
            showOnLibrary(*message.library);
        return;
    }
    if (serial_)
        serial_->show(message.serial);
}

void LedScreen::showWaiting(const QString& plate)
{
    show(LedWaitingMessage(plate));
}

void LedScreen::showMeasuring(const QString& plate)
{
    show(LedMeasuringMessage(plate));
}

void LedScreen::showResult(const LedResult& result)
{
    show(LedResultMessage(result));
    if (options_.kind == Kind::Serial && LedShowsVerdict(result))
        emit statusText(LedResultHeadline(result));
}

void LedScreen::showOverSpeed()
{
    show(LedOverSpeedMessage());
}

void LedScreen::farewell()
{
    if (options_.kind == Kind::Library) {
        if (libraryInUse_)
            library_->closeScreen();
        return;
    }
    if (serial_) {
        serial_->show(LedExitMessage().serial);
        serial_->drain();
    }
}

} // namespace aux
