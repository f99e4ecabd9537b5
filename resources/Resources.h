#pragma once

#include <QString>

// Names of the station's own images and style sheet in the resource system.
namespace resources {

inline const QString kTruckIcon = QStringLiteral(":/Torvane/Resources/truck.svg");
inline const QString kBackground = QStringLiteral(":/Torvane/Resources/background.png");
inline const QString kLampRed = QStringLiteral(":/Torvane/Resources/aqua_ball_red.png");
inline const QString kLampGreen = QStringLiteral(":/Torvane/Resources/aqua_ball_green.png");
inline const QString kLampBlue = QStringLiteral(":/Torvane/Resources/aqua_ball_blue.png");
inline const QString kLampPurple = QStringLiteral(":/Torvane/Resources/aqua_ball_purple.png");
inline const QString kNoBackground = QStringLiteral(":/Torvane/Resources/Profile_black.png");
inline const QString kBackgroundReady = QStringLiteral(":/Torvane/Resources/Profile_Green.png");
inline const QString kTurnOn = QStringLiteral(":/Torvane/Resources/button_turn_on.png");
inline const QString kTurnOff = QStringLiteral(":/Torvane/Resources/button_turn_off.png");
inline const QString kStyleSheet = QStringLiteral(":/Torvane/Resources/station.qss");

// The style sheet's text; empty when it is missing from the build.
QString StyleSheet();

} // namespace resources
