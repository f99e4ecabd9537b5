#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace workflow {
struct Session;
}

namespace startup {

// The login dialog of the start-up: the operator's name and password, checked against the USERS table,
// and the choice between local and remote control. A good login fills the session (user, permission,
// control modes), stores the choice in V1.0/Netmode and accepts the dialog; "退出" rejects it.
class SystemForLaser : public QDialog
{
    Q_OBJECT
public:
    explicit SystemForLaser(workflow::Session& session, QWidget* parent = nullptr);

    QLabel* label_title = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* username = nullptr;
    QLabel* wrongname = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* passwd = nullptr;
    QLabel* wrongpwd = nullptr;
    QCheckBox* checkBox = nullptr;
    QPushButton* btn_login = nullptr;
    QPushButton* btn_cancel = nullptr;
    QToolButton* toolButton_Icon = nullptr;
    QWidget* widget_Logo = nullptr;
    QLabel* label_footer = nullptr;

    // The footer's text: the program and its version.
    static QString FooterText();

public slots:
    void login();

protected:
    void showEvent(QShowEvent* event) override;

private:
    workflow::Session& session_;
};

} // namespace startup
