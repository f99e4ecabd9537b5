/*
 * A login dialog that places its widgets by hand at fixed positions and presets the local-control
 * box from the stored control mode. On login it checks the name and password, then fills the
 * session and stores the chosen mode. The error labels start hidden and are shown per failure, and
 * only an accepted login hides them again.
 */
#include "startup/SystemForLaser.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "records/Accounts.h"
#include "resources/Resources.h"
#include "startup/Log.h"
#include "widgets/EventLoopPause.h"
#include "widgets/Frameless.h"
#include "widgets/Placed.h"
#include "workflow/Session.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QToolButton>

namespace startup {
namespace {

using widgets::Placed;

} // namespace

QString SystemForLaser::FooterText()
{
    // The version macro is joined to the literal by string concatenation, so it has to expand to a
    // string literal.
    return QStringLiteral("Kestran " KESTRAN_VERSION);
}

SystemForLaser::SystemForLaser(workflow::Session& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint), session_(session)
{
    setObjectName(QStringLiteral("SystemForLaser"));
    // The children below use absolute rectangles inside this 420 × 288 area, so a new size needs
    // their rectangles changed too.
    setFixedSize(420, 288);
    setWindowTitle(QStringLiteral("车辆外廓尺寸测量系统"));
    setWindowIcon(QIcon(resources::kTruckIcon));

    label_title = Placed<QLabel>(this, "label_title", QRect(0, 0, 420, 64));
    label_title->setText(QStringLiteral("车辆外廓尺寸测量系统"));
    label_title->setAlignment(Qt::AlignCenter);
    label_title->setStyleSheet(
        QStringLiteral("background-color:#0000FF;font-size:32px;font-family:\"微软雅黑\""));

    username = Placed<QLineEdit>(this, "username", QRect(130, 92, 180, 28));
    username->setPlaceholderText(QStringLiteral("请输入用户名"));
    label_2 = Placed<QLabel>(this, "label_2", QRect(40, 92, 86, 28));
    label_2->setText(QStringLiteral("用户名："));
    label_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_2->setBuddy(username);
    wrongname = Placed<QLabel>(this, "wrongname", QRect(316, 92, 100, 28));
    wrongname->setText(QStringLiteral("用户名不匹配"));
    wrongname->setStyleSheet(QStringLiteral("color: #d01010;"));

    passwd = Placed<QLineEdit>(this, "passwd", QRect(130, 134, 180, 28));
    passwd->setPlaceholderText(QStringLiteral("请输入密码"));
    passwd->setEchoMode(QLineEdit::Password);
    label_3 = Placed<QLabel>(this, "label_3", QRect(40, 134, 86, 28));
    label_3->setText(QStringLiteral("密  码："));
    label_3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_3->setBuddy(passwd);
    wrongpwd = Placed<QLabel>(this, "wrongpwd", QRect(316, 134, 100, 28));
    wrongpwd->setText(QStringLiteral("密码错误"));
    wrongpwd->setStyleSheet(QStringLiteral("color: #d01010;"));

    checkBox = Placed<QCheckBox>(this, "checkBox", QRect(130, 174, 180, 24));
    checkBox->setText(QStringLiteral("本地控制模式"));
    btn_login = Placed<QPushButton>(this, "btn_login", QRect(130, 210, 85, 32));
    btn_login->setText(QStringLiteral("登录"));
    btn_login->setDefault(true);
    btn_cancel = Placed<QPushButton>(this, "btn_cancel", QRect(225, 210, 85, 32));
    btn_cancel->setText(QStringLiteral("退出"));

    // Created under their names but hidden from the start.
    toolButton_Icon = Placed<QToolButton>(this, "toolButton_Icon", QRect(10, 70, 40, 40));
    toolButton_Icon->setText(QStringLiteral("..."));
    toolButton_Icon->setAccessibleName(QStringLiteral("图标"));
    toolButton_Icon->hide();
    widget_Logo = Placed<QWidget>(this, "widget_Logo", QRect(10, 120, 40, 40));
    widget_Logo->hide();
    label_footer = Placed<QLabel>(this, "label_footer", QRect(0, 264, 420, 20));
    label_footer->setText(FooterText());
    label_footer->setAlignment(Qt::AlignCenter);
    label_footer->setStyleSheet(QStringLiteral("color: #707a86; font-size: 11px;"));

    wrongname->hide();
    wrongpwd->hide();
    // Netmode holds "1" for local control, as login writes it. QVariant's toBool treats an empty
    // string, "0" or "false" as false, so each of these means remote control.
    const bool localControl = QVariant(config::SettingText(config::keys::user::Netmode)).toBool();
    // The session takes the stored mode before any login, so a rejected dialog leaves the session
    // with that mode.
    session_.remoteControl = !localControl;
    checkBox->setChecked(!session_.remoteControl);

    new widgets::FramelessMover(this);
    connect(btn_login, &QPushButton::clicked, this, &SystemForLaser::login);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SystemForLaser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The start-up's last step before the operator: the benchmark of the start-up waits for this line.
    qCDebug(lcStartup) << "login dialog shown";
}

void SystemForLaser::login()
{
    const QString name = username->text();
    const records::LoginCheck check = records::CheckLogin(name, passwd->text(), widgets::RunKeepingEventLoop);
    switch (check.status) {
    case records::LoginCheck::QueryFailed:
        return; // the driver's error is logged by the check
    case records::LoginCheck::UnknownName:
        // A label stays up until an accepted login, so after a wrong name and then a wrong
        // password both can show.
        wrongname->show();
        // The available SQL drivers are logged as well.
        qCInfo(lcStartup) << "no user" << name << "; SQL drivers:" << QSqlDatabase::drivers();
        return;
    case records::LoginCheck::WrongPassword:
        wrongpwd->show();
        return;
    case records::LoginCheck::Accepted:
        break;
    }
    // Reached only for an accepted login; the failures above return without touching the session.
    session_.userId = check.userId;
    session_.userName = name;
    session_.permission = check.permission;
    wrongname->hide();
    wrongpwd->hide();
    // Only the password is cleared; the name stays in its field.
    passwd->clear();
    session_.remoteControl = !checkBox->isChecked();
    session_.platformConnected = config::SettingBool(config::keys::user::ConnectNetmode);
    session_.commandFile = config::SettingBool(config::keys::user::CommandNetmode);
    // Written as "1" for local and "0" for remote, the form the constructor reads back. A failed
    // write is only logged, and the login still goes on.
    if (!config::WriteSetting(config::keys::user::Netmode.id,
                              session_.remoteControl ? QStringLiteral("0") : QStringLiteral("1")))
        qCWarning(lcStartup) << "the control mode cannot be stored in V1.0/Netmode";
    qCInfo(lcStartup) << "user" << check.userId << "logged in,"
                      << (session_.remoteControl ? "remote" : "local") << "control";
    // exec then returns Accepted, the only result for which StartStation goes on to the main
    // window.
    accept();
}

} // namespace startup
