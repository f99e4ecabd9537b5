/*
 * Builds each workflow moment's message for both screens from fixed texts, plate numbers and
 * measured sizes. The result headline depends on whether the verdict may be shown.
 */
#include "devices/aux/LedMessages.h"

namespace aux {

namespace {

// The startup and exit messages share these lines, so the serial screen greets the same way when
// the program leaves.
const QString kGreetingLine1 = QStringLiteral("车辆尺寸测量系统");
const QString kGreetingLine2 = QStringLiteral("   欢迎您！  ");
const QString kPlatePrefix = QStringLiteral("号牌");

} // namespace

LedMessage LedStartupMessage()
{
    return {LedLibraryText{QStringLiteral("车辆外廓尺寸自动测量系统\n欢迎使用！"), 12, 0},
            {kGreetingLine1, kGreetingLine2, kLedLine2Greeting}};
}

LedMessage LedWaitingMessage(const QString& plate)
{
    return {LedLibraryText{QStringLiteral("\n请在停车线前停车\n等待测量指令"), 12, 1},
            {kPlatePrefix + plate, QStringLiteral("测量即将开始,请等待测量指令"), kLedLine2Waiting}};
}

LedMessage LedMeasuringMessage(const QString& plate)
{
    return {LedLibraryText{QStringLiteral("\n请控制车速!"), 16, 1},
            {kPlatePrefix + plate, QStringLiteral("请注意控制车速!"), kLedLine2Greeting}};
}

LedMessage LedOverSpeedMessage()
{
    const QString text = QStringLiteral("超过限定车速");
    return {LedLibraryText{text, 12, 1}, {QStringLiteral("  测量不成功:  "), text, kLedLine2Waiting}};
}

LedMessage LedExitMessage()
{
    // There is no library text here: LedScreen::farewell closes the library's screen instead of
    // showing one.
    return {std::nullopt, {kGreetingLine1, kGreetingLine2, kLedLine2Greeting}};
}

QString LedResultSummary(int length, int width, int height)
{
    return QStringLiteral("整车长:%1mm,宽:%2mm,高:%3mm.").arg(length).arg(width).arg(height);
}

bool LedShowsVerdict(const LedResult& result)
{
    // Any notShowResult other than 1 allows the verdict, but only when the standards are given.
    return result.notShowResult != 1 && result.standardsGiven;
}

QString LedResultHeadline(const LedResult& result)
{
    if (!LedShowsVerdict(result))
        return QStringLiteral("  测量结果:  ");
    // For example, with notShowResult 0, the standards given and the outline failed, this gives
    // "测量结果:不合格".
    return QStringLiteral("测量结果:%1")
        .arg(result.outlinePassed ? QStringLiteral("合格") : QStringLiteral("不合格"));
}

LedMessage LedResultMessage(const LedResult& result)
{
    const QString summary = LedResultSummary(result.length, result.width, result.height);
    return {LedLibraryText{summary, 12, 1}, {LedResultHeadline(result), summary, kLedLine2Waiting}};
}

} // namespace aux
