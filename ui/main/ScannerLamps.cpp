#include "ui/main/ScannerLamps.h"

#include "resources/Resources.h"

#include <QToolButton>

namespace ui {

ScannerLamps::ScannerLamps(QToolButton* left, QToolButton* front, QToolButton* right)
    : buttons_{left, front, right}, icons_{QIcon(resources::kLampRed), QIcon(resources::kLampGreen),
                                           QIcon(resources::kLampBlue), QIcon(resources::kLampPurple)}
{
    for (QToolButton* button : buttons_)
        button->setIcon(icons_[int(Colour::Red)]);
}

void ScannerLamps::show(Which lamp, Colour colour)
{
    const int i = index(lamp);
    if (colours_[i] == colour)
        return;
    colours_[i] = colour;
    buttons_[i]->setIcon(icons_[int(colour)]);
}

} // namespace ui
