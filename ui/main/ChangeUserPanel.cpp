/*
 * Builds the change-user panel: a fixed 420×230 box holding a title, name and password fields, two
 * error labels hidden at start, and login and cancel buttons, laid out on a grid. The fields,
 * labels and buttons are public members, so the window reads the entries, shows the error labels
 * and reacts to the buttons itself. resizeEvent keeps the box placed relative to the panel's size,
 * and paintEvent draws the panel's own background through the style.
 */
#include "ui/main/ChangeUserPanel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

namespace ui {

ChangeUserPanel::ChangeUserPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_ChangeUser"));
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("changeUserBox"));
    box->setFixedSize(420, 230);
    box_ = box;

    auto* title = new QLabel(QStringLiteral("切换用户"), box);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    username = new QLineEdit(box);
    username->setObjectName(QStringLiteral("username"));
    username->setPlaceholderText(QStringLiteral("请输入用户名"));
    auto* nameLabel = new QLabel(QStringLiteral("用户名："), box);
    nameLabel->setBuddy(username);
    passwd = new QLineEdit(box);
    passwd->setObjectName(QStringLiteral("passwd"));
    passwd->setPlaceholderText(QStringLiteral("请输入密码"));
    passwd->setEchoMode(QLineEdit::Password);
    auto* passwordLabel = new QLabel(QStringLiteral("密  码："), box);
    passwordLabel->setBuddy(passwd);
    wrongname = new QLabel(QStringLiteral("用户名不匹配"), box);
    wrongname->setObjectName(QStringLiteral("wrongname"));
    wrongname->hide();
    wrongpwd = new QLabel(QStringLiteral("密码错误"), box);
    wrongpwd->setObjectName(QStringLiteral("wrongpwd"));
    wrongpwd->hide();
    pb_ChangeUser = new QPushButton(QStringLiteral("登录"), box);
    pb_ChangeUser->setObjectName(QStringLiteral("pb_ChangeUser"));
    pb_ChangeUser->setDefault(true);
    pb_ChangeUserCancel = new QPushButton(QStringLiteral("取消"), box);
    pb_ChangeUserCancel->setObjectName(QStringLiteral("pb_ChangeUserCancel"));
    // Enter in the password field clicks the login button, so keyboard and mouse logins reach the
    // window through the same clicked signal.
    connect(passwd, &QLineEdit::returnPressed, pb_ChangeUser, &QPushButton::click);

    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(24, 18, 24, 18);
    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(username, 1, 1);
    grid->addWidget(wrongname, 1, 2);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(passwd, 2, 1);
    grid->addWidget(wrongpwd, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pb_ChangeUser);
    buttons->addWidget(pb_ChangeUserCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    // Reserves 100 px for the error column even while both error labels are hidden, so showing one
    // does not squeeze the entry column.
    grid->setColumnMinimumWidth(2, 100);
}

// The box is centred horizontally and sits at height() - 515 from the top (720 - 230 = 490, halved
// to 245, minus 40). At 1280×720 it lands at (430, 205), and in a shorter panel its top lies above
// the panel's edge.
void ChangeUserPanel::resizeEvent(QResizeEvent* event)
{
    // The box hangs in the middle of the screen; while the panel opens it shows its lower part first.
    box_->move((width() - box_->width()) / 2, height() - 720 + (720 - box_->height()) / 2 - 40);
    // The base handler runs after the move, so the panel's resize still completes as usual.
    QWidget::resizeEvent(event);
}

void ChangeUserPanel::paintEvent(QPaintEvent*)
{
    // Lets the style sheet paint the panel's background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace ui
