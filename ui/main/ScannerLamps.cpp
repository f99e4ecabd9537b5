/*
 * Keeps the icons of the three scanner buttons in step with one stored colour per lamp. set
 * changes one lamp, setAll goes through left, front and right, and blink flips a flag per lamp to
 * switch between blue and purple.
 */
#include "ui/main/ScannerLamps.h"

#include "resources/Resources.h"

#include <QToolButton>

namespace ui {

ScannerLamps::ScannerLamps(QToolButton* left, QToolButton* front, QToolButton* right, QObject* parent)
    : QObject(parent), buttons_{left, front, right}, icons_{QIcon(resources::kLampRed),
                                                            QIcon(resources::kLampGreen),
                                                            QIcon(resources::kLampBlue),
                                                            QIcon(resources::kLampPurple)}
{
    setAll(Colour::Red);
}

void ScannerLamps::set(Lamp lamp, Colour colour)
{
    const int i = index(lamp);
    // The waiting notifications come with every scan: only a change repaints.
    if (colours_[i] == colour && !buttons_[i]->icon().isNull())
        return;
    colours_[i] = colour;
    // icons_ follows the order of Colour: Red 0, Green 1, Blue 2, Purple 3.
    buttons_[i]->setIcon(icons_[int(colour)]);
}

void ScannerLamps::setAll(Colour colour)
{
    for (Lamp lamp : {Lamp::Left, Lamp::Front, Lamp::Right})
        set(lamp, colour);
}

void ScannerLamps::blink(Lamp lamp)
{
    bool& flag = blinkFlags_[index(lamp)];
    // Flags start false, so a lamp's first scan turns it blue, the next one purple.
    flag = !flag;
    set(lamp, flag ? Colour::Blue : Colour::Purple);
}

} // namespace ui
