// The window's shell: pages and their animations, the change of user, keys and the exit.
#include "drivers/gate/GateDevices.h"
#include "records/Accounts.h"
#include "ui/main/ChangeUserPanel.h"
#include "ui/main/Log.h"
#include "ui/main/NoFramMain.h"
#include "widgets/EventLoopPause.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

namespace ui {
namespace {

// Turns a page into its index in pageOpen_, pages_ and pageAnimations_, which all follow the order
// of the Page enum.
size_t at(NoFramMain::Page page)
{
    return size_t(page);
}

} // namespace

// The three administrator pages go through requestAdminPage. Cancel on the change-user panel only
// ever closes it. The close and exit buttons both end in closeEvent through ExitSystem.
void NoFramMain::connectShell()
{
    connect(form_.tb_UserManagement, &QToolButton::clicked, this, &NoFramMain::widgetUsersInOut);
    connect(form_.tb_SystemSetting, &QToolButton::clicked, this, &NoFramMain::widgetSystemSettingInOut);
    connect(form_.tb_Aid, &QToolButton::clicked, this, &NoFramMain::widgetCalibrationInOut);
    connect(form_.tb_ReportQuery, &QToolButton::clicked, this, &NoFramMain::widgetReportQueryInOut);
    connect(form_.tb_Preview, &QToolButton::clicked, this, &NoFramMain::widgetPrintPreviewInOut);
    connect(changeUserPanel_->pb_ChangeUserCancel, &QPushButton::clicked, this,
            &NoFramMain::widgetChangeUserInOut);
    connect(changeUserPanel_->pb_ChangeUser, &QPushButton::clicked, this, &NoFramMain::ChangeUserLogin);
    connect(form_.tb_close, &QToolButton::clicked, this, &NoFramMain::ExitSystem);
    connect(form_.tb_Exit, &QToolButton::clicked, this, &NoFramMain::ExitSystem);
    connect(form_.tb_minum, &QToolButton::clicked, this, &QWidget::showMinimized);
}

// --- pages ---

void NoFramMain::slide(QPropertyAnimation* animation, const QRect& target)
{
    // Stopping first and starting from the widget's current geometry lets a slide reverse mid-way
    // from where it stands instead of jumping back.
    animation->stop();
    QWidget* widget = static_cast<QWidget*>(animation->targetObject());
    // A zero or negative time, as with StationPauses::None(), places the widget at once with no
    // animation.
    if (context_.pauses.animationMs <= 0) {
        widget->setGeometry(target);
        return;
    }
    animation->setDuration(context_.pauses.animationMs);
    animation->setStartValue(widget->geometry());
    animation->setEndValue(target);
    animation->start();
}

void NoFramMain::togglePage(Page page)
{
    const size_t i = at(page);
    // Only when opening: pageOpening is emitted, then the page is raised above the others, and the
    // change-user panel is raised after it so the panel stays on top.
    if (!pageOpen_[i]) {
        emit pageOpening(page);
        pages_[i]->raise();
        changeUserPanel_->raise();
    }
    // The target comes from the flag and not from the geometry, and the flag flips afterwards, so
    // two quick clicks send the page back the way it came.
    slide(pageAnimations_[i], pageOpen_[i] ? kPageClosed : kPageOpen);
    pageOpen_[i] = !pageOpen_[i];
}

// An administrator toggles the page at once. Anyone else gets the login panel, with the page's
// code kept for ChangeUserLogin to reopen after a successful login.
void NoFramMain::requestAdminPage(Page page, int pendingCode)
{
    if (session().isAdministrator()) {
        togglePage(page);
        return;
    }
    pendingAdminPage_ = pendingCode;
    openChangeUserPanel();
}

void NoFramMain::openAdminPage(int pendingCode)
{
    // kPendingNone and any unknown code open nothing. The widget slots go back through
    // requestAdminPage, so the permission is checked again.
    switch (pendingCode) {
    case kPendingSystemSetting:
        widgetSystemSettingInOut();
        break;
    case kPendingUsers:
        widgetUsersInOut();
        break;
    case kPendingCalibration:
        widgetCalibrationInOut();
        break;
    default:
        break;
    }
}

void NoFramMain::widgetUsersInOut()
{
    requestAdminPage(Page::Users, kPendingUsers);
}

void NoFramMain::widgetSystemSettingInOut()
{
    requestAdminPage(Page::SystemSetting, kPendingSystemSetting);
}

void NoFramMain::widgetCalibrationInOut()
{
    requestAdminPage(Page::Calibration, kPendingCalibration);
}

void NoFramMain::widgetReportQueryInOut()
{
    togglePage(Page::ReportQuery);
}

void NoFramMain::widgetPrintPreviewInOut()
{
    togglePage(Page::PrintPreview);
}

// --- change of user ---

void NoFramMain::openChangeUserPanel()
{
    // Reset to the closed rectangle so the slide always starts from there, wherever the panel was.
    changeUserPanel_->raise();
    changeUserPanel_->setGeometry(kChangeUserClosed);
    slide(changeUserAnimation_, kChangeUserOpen);
    changeUserOpen_ = true;
    changeUserPanel_->username->setFocus();
}

void NoFramMain::closeChangeUserPanel()
{
    slide(changeUserAnimation_, kChangeUserClosed);
    changeUserOpen_ = false;
}

void NoFramMain::widgetChangeUserInOut()
{
    // Closes when the panel is flagged open, or when it is still taller than 5 pixels while a
    // slide is under way.
    if (changeUserOpen_ || changeUserPanel_->height() > 5)
        closeChangeUserPanel();
}

void NoFramMain::ChangeUserLogin()
{
    ChangeUserPanel& panel = *changeUserPanel_;
    // Both error labels are hidden first, so only the current attempt's failure shows.
    panel.wrongname->hide();
    panel.wrongpwd->hide();
    const QString name = panel.username->text();
    const records::LoginCheck check =
        records::CheckLogin(name, panel.passwd->text(), widgets::RunKeepingEventLoop);
    switch (check.status) {
    case records::LoginCheck::QueryFailed:
        return; // logged by the check
    case records::LoginCheck::UnknownName:
        panel.wrongname->show();
        return;
    case records::LoginCheck::WrongPassword:
        panel.wrongpwd->show();
        return;
    case records::LoginCheck::Accepted:
        break;
    }
    // Only an accepted login replaces the session's user id, name and permission. Every failure
    // returns with the panel left open.
    session().userId = check.userId;
    session().userName = name;
    session().permission = check.permission;
    form_.le_surveyor->setText(QStringLiteral("测量员：") + name);
    qCInfo(lcWindow).noquote() << "user" << check.userId << "took over";
    panel.passwd->clear();
    closeChangeUserPanel();
    // Cleared before the page is asked for again: a user who may not open it either gets the panel
    // back with the page still pending.
    const int pending = pendingAdminPage_;
    pendingAdminPage_ = kPendingNone;
    // UserChanged goes out before the pending page is requested, so that request sees the new
    // user.
    emit UserChanged();
    openAdminPage(pending);
}

// --- keys ---

void NoFramMain::closeEverything()
{
    if (view3DMaximised_) {
        // With no saved geometry, the default 3D rectangle is used.
        slide(view3DAnimation_, saved3DGeometry_.isValid() ? saved3DGeometry_ : kView3DGeometry);
        view3DMaximised_ = false;
    }
    // Every page is marked closed, but only the open ones slide.
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pageOpen_[i])
            slide(pageAnimations_[i], kPageClosed);
        pageOpen_[i] = false;
    }
    if (changeUserOpen_ || changeUserPanel_->height() >= 51)
        closeChangeUserPanel();
    // Clearing the pending page means a later login opens nothing.
    pendingAdminPage_ = kPendingNone;
}

void NoFramMain::keyPressEvent(QKeyEvent* event)
{
    // The mask tests only Ctrl and Alt, so Ctrl+Alt+Shift+T also matches: (Ctrl|Alt|Shift) &
    // (Ctrl|Alt) equals Ctrl|Alt.
    if (event->key() == Qt::Key_T && (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ==
                                         (Qt::ControlModifier | Qt::AltModifier)) {
        form_.tb_TestOffline->setVisible(form_.tb_TestOffline->isHidden());
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        closeEverything();
        return;
    }
    // Any other key goes on to the base class.
    QWidget::keyPressEvent(event);
}

// --- exit ---

void NoFramMain::ExitSystem()
{
    // close() sends the close event, so the exit button takes the same path as closing the window.
    close();
}

void NoFramMain::closeEvent(QCloseEvent* event)
{
    // One sequence for the exit button and the window's close, run once.
    if (exitAccepted_) {
        // A second close after the exit has been accepted, such as one caused by quitting, is let
        // through without running the sequence again.
        event->accept();
        return;
    }
    // A close that arrives while the devices start or stop (their waits keep the event loop turning)
    // waits for them; so does one that arrives while the exit itself shuts them down.
    if (exiting_ || deviceOperationRunning_) {
        event->ignore();
        return;
    }
    // Declining the question leaves the window open with nothing changed.
    if (!session().remoteControl &&
        !dialogs().question(QStringLiteral("请确认"), QStringLiteral("您确认要退出本系统吗？"))) {
        event->ignore();
        return;
    }
    // Set before the shutdown, whose waits keep the event loop turning, so a close arriving
    // meanwhile is ignored by the check above.
    exiting_ = true;
    emit Exiting();
    // Also under remote control: devices left running would go on measuring with their recordings open.
    kestran().Shutdown();
    widgets::PauseKeepingEventLoop(context_.pauses.beforeExitMs);
    exitAccepted_ = true;
    event->accept();
    qCInfo(lcWindow) << "the station closes";
    // Tests that set quitOnExit to false keep their own loop.
    if (context_.quitOnExit)
        QCoreApplication::quit();
}

} // namespace ui
