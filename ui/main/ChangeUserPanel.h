#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

// The change-user panel (widget_ChangeUser) that drops over the window: name and password of the user
// who takes over, with the two error labels of the login. The window checks the login
// (NoFramMain::ChangeUserLogin) and moves the panel.
class ChangeUserPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ChangeUserPanel(QWidget* parent = nullptr);

    QLineEdit* username = nullptr;
    QLineEdit* passwd = nullptr;
    QLabel* wrongname = nullptr;
    QLabel* wrongpwd = nullptr;
    QPushButton* pb_ChangeUser = nullptr;
    QPushButton* pb_ChangeUserCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* box_ = nullptr;
};

} // namespace ui
