// Stored records in the window: the report-query and print-preview pages, printing, browsing with the
// two browse buttons, and a stored pass in the 3D view.
#include "engine/Kestran.h"
#include "records/Report.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/RecordViews.h"
#include "ui/records/PrintPreviewPage.h"
#include "views/GLWidget.h"

#include <QPropertyAnimation>
#include <QToolButton>

namespace ui {

void WindowPassView::showPass(const engine::ProfileList& left, const engine::ProfileList& right)
{
    if (auto* view = qobject_cast<views::GLWidget*>(window_.view3D())) {
        view->setProfiles(left, right);
        view->update();
    }
}

void WindowPassView::clearPass()
{
    if (auto* view = qobject_cast<views::GLWidget*>(window_.view3D())) {
        view->clearProfiles();
        view->update();
    }
}

RecordViews::RecordViews(NoFramMain& window, records::StoredRecordState& stored,
                         std::function<QString()> imageName)
    : form(&window), passView(window), browser(form, stored, window.session(), &passView),
      source(form, stored, records::ReportSwitchesFromSettings(), window.clock(), std::move(imageName))
{
}

namespace {

PrintPreviewPage* PreviewPage(const NoFramMain& window)
{
    return static_cast<PrintPreviewPage*>(window.page(NoFramMain::Page::PrintPreview));
}

} // namespace

records::StoredRecordState& NoFramMain::storedRecord()
{
    return storedRecord_;
}

void NoFramMain::createRecordViews()
{
    records_ = std::make_unique<RecordViews>(*this, storedRecord_, [this] { return lastImageName_; });
}

void NoFramMain::connectRecords()
{
    PrintPreviewPage* preview = PreviewPage(*this);
    // The preview's own close button goes the way of PreviewClose, not through the pages' common one.
    disconnect(preview, &PrintPreviewPage::closeRequested, this, nullptr);
    connect(preview, &PrintPreviewPage::closeRequested, this, &NoFramMain::PreviewClose);
    connect(preview, &PrintPreviewPage::hostStatus, this, [this](int code) { state_.hostStatusCode = code; });
    connect(form_.tb_print, &QToolButton::clicked, preview, &PrintPreviewPage::printHtml);
    connect(form_.tb_back, &QToolButton::clicked, this, &NoFramMain::goback);
    connect(form_.tb_gonext, &QToolButton::clicked, this, &NoFramMain::gonext);
    // A loaded record can be printed again from the window.
    connect(&records_->browser, &RecordBrowser::recordLoaded, form_.tb_print,
            [this] { form_.tb_print->setEnabled(true); });
    // The live report shows the result views the engine drew for its last result.
    connect(&kestran(), &engine::Kestran::ScanComplete, this,
            [this](int, int, int, int, int, int, int, const std::string& imageName) {
                lastImageName_ = QString::fromStdString(imageName);
            });
}

void NoFramMain::widgetPrintPreviewInOut()
{
    // The report is filled before the page opens. One that cannot be made (the operator has been told
    // why) leaves the page shut rather than showing an earlier report.
    if (!pageOpen(Page::PrintPreview) && !PreviewPage(*this)->Preview())
        return;
    togglePage(Page::PrintPreview);
}

void NoFramMain::PreviewClose()
{
    const size_t i = size_t(Page::PrintPreview);
    if (!pageOpen_[i] && pages_[i]->y() >= 200)
        return;
    slide(pageAnimations_[i], kPageClosed);
    pageOpen_[i] = false;
}

void NoFramMain::goback()
{
    records_->browser.goback();
}

void NoFramMain::gonext()
{
    records_->browser.gonext();
}

} // namespace ui
