#pragma once

#include <QIcon>
#include <QObject>

class QToolButton;

namespace ui {

// The three scanner lamps of the measuring screen: red while a scanner is off or failed, green when it
// is ready, blue and purple in turn on every scan notification (a measurement or a background build
// from live scans is running).
class ScannerLamps : public QObject
{
    Q_OBJECT
public:
    enum class Lamp { Left, Front, Right };
    enum class Colour { Red, Green, Blue, Purple };

    ScannerLamps(QToolButton* left, QToolButton* front, QToolButton* right, QObject* parent = nullptr);

    void set(Lamp lamp, Colour colour);
    void setAll(Colour colour);
    Colour colour(Lamp lamp) const { return colours_[index(lamp)]; }

public slots:
    // A scan notification (the scanner's Scanning signal): the lamp turns blue or purple, whichever it
    // was not.
    void leftScanned() { blink(Lamp::Left); }
    void frontScanned() { blink(Lamp::Front); }
    void rightScanned() { blink(Lamp::Right); }
    // The scanner is idle and ready (its Waiting signal).
    void leftWaiting() { set(Lamp::Left, Colour::Green); }
    void frontWaiting() { set(Lamp::Front, Colour::Green); }
    void rightWaiting() { set(Lamp::Right, Colour::Green); }

private:
    static int index(Lamp lamp) { return int(lamp); }
    void blink(Lamp lamp);

    QToolButton* buttons_[3];
    Colour colours_[3] = {Colour::Red, Colour::Red, Colour::Red};
    bool blinkFlags_[3] = {false, false, false};
    QIcon icons_[4];
};

} // namespace ui
