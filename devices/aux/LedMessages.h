#pragma once

#include "devices/aux/LedFrame.h"

#include <QString>

#include <optional>

// What the lane-exit LED screen shows at each moment of the workflow, for both kinds of controller:
// the vendor library's screen gets one text (with its font size and action type), the serial screen
// two lines. The serial screen always blanks both lines first, then shows line 1 and, after a pause,
// line 2.
namespace aux {

struct LedLibraryText
{
    QString text;
    int fontSize = 12;
    int actionType = 0;
};

struct LedSerialLines
{
    QString line1;
    QString line2;
    LedArea line2Area = kLedLine2Greeting;
};

struct LedMessage
{
    // Nothing: the library's screen is closed instead (at exit).
    std::optional<LedLibraryText> library;
    LedSerialLines serial;
};

// Main-window construction: the greeting.
LedMessage LedStartupMessage();
// A new measurement is ready: stop before the line and wait.
LedMessage LedWaitingMessage(const QString& plate);
// Measuring has started: mind the speed.
LedMessage LedMeasuringMessage(const QString& plate);
// The pass was too fast.
LedMessage LedOverSpeedMessage();
// Leaving the program.
LedMessage LedExitMessage();

// What the result shows. The verdict is shown only with [Calibration] NotShowResult other than 1 and
// every standard length, width and height given.
struct LedResult
{
    int length = 0; // mm
    int width = 0;
    int height = 0;
    int notShowResult = 1;
    bool standardsGiven = false;
    bool outlinePassed = false;
};

// "整车长:<length>mm,宽:<width>mm,高:<height>mm."
QString LedResultSummary(int length, int width, int height);
// "测量结果:合格" / "测量结果:不合格" when the verdict is shown, else "  测量结果:  ".
QString LedResultHeadline(const LedResult& result);
bool LedShowsVerdict(const LedResult& result);
LedMessage LedResultMessage(const LedResult& result);

} // namespace aux
