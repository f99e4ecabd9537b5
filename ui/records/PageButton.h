#pragma once

#include <QPushButton>

namespace ui {

// A page's push button: its object name, and its text as its accessible name.
inline QPushButton* PageButton(const char* objectName, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAccessibleName(button->text());
    button->setMinimumSize(110, 34);
    return button;
}

} // namespace ui
