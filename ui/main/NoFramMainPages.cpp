// The pages that slide in over the measuring screen. Each is a widget of its own; to build a page,
// replace its placeholder below by the page's class, constructed with what it needs.
#include "ui/main/ChangeUserPanel.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/PlaceholderPage.h"

#include <QPropertyAnimation>

namespace ui {

void NoFramMain::createPages()
{
    QWidget*& users = pages_[size_t(Page::Users)];
    QWidget*& systemSetting = pages_[size_t(Page::SystemSetting)];
    QWidget*& reportQuery = pages_[size_t(Page::ReportQuery)];
    QWidget*& printPreview = pages_[size_t(Page::PrintPreview)];
    QWidget*& calibration = pages_[size_t(Page::Calibration)];

    users = new PlaceholderPage(QStringLiteral("用户管理"), this);
    systemSetting = new PlaceholderPage(QStringLiteral("系统设定"), this);
    reportQuery = new PlaceholderPage(QStringLiteral("数据查询"), this);
    printPreview = new PlaceholderPage(QStringLiteral("打印预览"), this);
    calibration = new PlaceholderPage(QStringLiteral("标定辅助"), this);

    static constexpr const char* kObjectNames[kPageCount] = {"widget_Users", "widget_SystemSetting",
                                                             "widget_ReportQuery", "widget_PrintPreview",
                                                             "widget_Calibration"};
    for (int i = 0; i < kPageCount; ++i) {
        QWidget* page = pages_[size_t(i)];
        page->setObjectName(QString::fromLatin1(kObjectNames[i]));
        page->setGeometry(kPageClosed);
        page->raise();
        pageAnimations_[size_t(i)] = new QPropertyAnimation(page, "geometry", this);
        pageAnimations_[size_t(i)]->setEasingCurve(QEasingCurve::InOutSine);
        // A page that offers its own way back slides shut through the window.
        if (page->metaObject()->indexOfSignal("closeRequested()") >= 0)
            connect(page, SIGNAL(closeRequested()), this, SLOT(pageCloseRequested()));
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
