#pragma once

#include <QWidget>

namespace ui {

// A page of the window that is not built yet: its title, a note and a way back. The window gives it
// the page's object name and geometry like any other page.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);

signals:
    // The operator asks to close the page ("返回").
    void closeRequested();
};

} // namespace ui
