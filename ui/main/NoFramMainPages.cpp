// The pages that slide in over the measuring screen. Each is a widget of its own, constructed here with
// what it needs; the window gives it its object name, place and animation.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "devices/aux/StationAux.h"
#include "drivers/gate/GateDevices.h"
#include "ui/admin/SettingsEffects.h"
#include "ui/admin/SystemSettingPage.h"
#include "ui/admin/UsersPage.h"
#include "ui/calibration/CalibrationDevices.h"
#include "ui/calibration/CalibrationPage.h"
#include "ui/main/ChangeUserPanel.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/RecordViews.h"
#include "ui/records/PrintPreviewPage.h"
#include "ui/records/ReportQueryPage.h"
#include "widgets/EventLoopPause.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QLabel>
#include <QPropertyAnimation>

namespace ui {

void NoFramMain::createPages()
{
    QWidget*& users = pages_[size_t(Page::Users)];
    QWidget*& systemSetting = pages_[size_t(Page::SystemSetting)];
    QWidget*& reportQuery = pages_[size_t(Page::ReportQuery)];
    QWidget*& printPreview = pages_[size_t(Page::PrintPreview)];
    QWidget*& calibration = pages_[size_t(Page::Calibration)];

    auto* usersPage =
        new UsersPage(session(), dialogs(), widgets::RunKeepingEventLoop, QSqlDatabase::database(), this);
    connect(usersPage, &UsersPage::hostStatusCodeChanged, this,
            [this](int code) { cycle_->form().hostStatusCode = code; });
    connect(this, &NoFramMain::UserChanged, usersPage, &UsersPage::userChanged);
    users = usersPage;
    settingsEffects_ = new StationSettingsEffects(kestran(), this);
    settingsEffects_->setCycle(cycle_.get());
    auto* settingPage = new SystemSettingPage(session(), dialogs(), clock(), *settingsEffects_,
                                              QSqlDatabase::database(), this);
    connect(settingPage, &SystemSettingPage::stationRowChanged, this,
            [this] { form_.lb_UnitName->setText(session().unitName); });
    systemSetting = settingPage;
    // The page's two switches start and stop the lane-exit weighing device, which opened at start-up
    // as they stood.
    ConnectWeighingDevice(aux_->weighing(), *settingsEffects_, *settingPage);
    reportQuery = new ReportQueryPage(records_->browser, clock(), this);
    printPreview = new PrintPreviewPage(dialogs(), session(), records_->source, this);
    calibrationDevices_ =
        std::make_unique<calibration::LaneCalibrationDevices>(kestran(), devices_->left(), devices_->right());
    calibration = new calibration::CalibrationPage(calibrationDevices_.get(), this);

    static constexpr const char* kObjectNames[kPageCount] = {"widget_Users", "widget_SystemSetting",
                                                             "widget_ReportQuery", "widget_PrintPreview",
                                                             "widget_Calibration"};
    for (int i = 0; i < kPageCount; ++i) {
        QWidget* page = pages_[size_t(i)];
        page->setObjectName(QString::fromLatin1(kObjectNames[i]));
        page->setGeometry(kPageClosed);
        page->raise();
        // A closed page is hidden once it has slid out: nothing of it takes the keyboard, and its views
        // draw nothing.
        page->hide();
        auto* animation = new QPropertyAnimation(page, "geometry", this);
        animation->setEasingCurve(QEasingCurve::InOutSine);
        connect(animation, &QPropertyAnimation::finished, page, [this, i, page] {
            if (!pageOpen_[size_t(i)])
                page->hide();
        });
        pageAnimations_[size_t(i)] = animation;
        // A page that offers its own way back slides shut through the window; its status texts go to
        // the status line.
        if (page->metaObject()->indexOfSignal("closeRequested()") >= 0)
            connect(page, SIGNAL(closeRequested()), this, SLOT(pageCloseRequested()));
        if (page->metaObject()->indexOfSignal("statusText(QString)") >= 0)
            connect(page, SIGNAL(statusText(QString)), this, SLOT(setStatus(QString)));
    }

    changeUserPanel_ = new ChangeUserPanel(this);
    changeUserPanel_->setGeometry(kChangeUserClosed);
    changeUserPanel_->raise();
    changeUserAnimation_ = new QPropertyAnimation(changeUserPanel_, "geometry", this);
    changeUserAnimation_->setEasingCurve(QEasingCurve::InOutSine);
}

void NoFramMain::pageCloseRequested()
{
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == sender() && pageOpen_[i])
            togglePage(Page(i));
}

} // namespace ui
