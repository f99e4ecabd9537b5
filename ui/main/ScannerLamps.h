#pragma once

#include "workflow/MeasureForm.h"

#include <QIcon>

class QToolButton;

namespace ui {

// The three scanner lamps of the measuring screen as the measuring form gives their colours: red while
// a scanner is off or failed, green when it is ready, blue and purple in turn while scans arrive (a
// measurement or a background built from live scans). The form decides the colours; this shows them.
class ScannerLamps
{
public:
    enum class Which { Left, Front, Right };
    using Colour = workflow::Lamp;

    ScannerLamps(QToolButton* left, QToolButton* front, QToolButton* right);

    // Shows the colour; a lamp that already shows it is not repainted (the scanners' notifications
    // come with every scan).
    void show(Which lamp, Colour colour);
    Colour colour(Which lamp) const { return colours_[index(lamp)]; }

private:
    static int index(Which lamp) { return int(lamp); }

    QToolButton* buttons_[3];
    Colour colours_[3] = {Colour::Red, Colour::Red, Colour::Red};
    QIcon icons_[4];
};

} // namespace ui
