// Stored records in the window: the report-query and print-preview pages, printing, browsing with the
// two browse buttons, and a stored pass in the 3D view.
#include "engine/Kestran.h"
#include "records/Report.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/RecordViews.h"
#include "ui/records/PrintPreviewPage.h"
#include "views/GLWidget.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace ui {

void WindowPassView::showPass(const engine::ProfileList& left, const engine::ProfileList& right)
{
    if (views::GLWidget* view = window_.view3D()) {
        view->setProfiles(left, right);
        view->update();
    }
}

void WindowPassView::clearPass()
{
    if (views::GLWidget* view = window_.view3D()) {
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
    return cycle_->storedRecord();
}

void NoFramMain::createRecordViews()
{
    records_ = std::make_unique<RecordViews>(*this, cycle_->storedRecord(),
                                             [this] { return cycle_->resultImageName(); });
}

void NoFramMain::connectRecords()
{
    PrintPreviewPage* preview = PreviewPage(*this);
    // The preview's own close button goes the way of PreviewClose, not through the pages' common one.
    disconnect(preview, &PrintPreviewPage::closeRequested, this, nullptr);
    connect(preview, &PrintPreviewPage::closeRequested, this, &NoFramMain::PreviewClose);
    connect(preview, &PrintPreviewPage::hostStatus, this,
            [this](int code) { cycle_->form().hostStatusCode = code; });
    connect(form_.tb_print, &QToolButton::clicked, preview, &PrintPreviewPage::printHtml);
    connect(form_.tb_back, &QToolButton::clicked, this, &NoFramMain::goback);
    connect(form_.tb_gonext, &QToolButton::clicked, this, &NoFramMain::gonext);
    // The browser fills the widgets; while it does, nothing it sets goes into the cycle as the operator's
    // edit (a vehicle type set half-way would apply the form over the record's values). Once it has, the
    // screen becomes the measuring form's, so that the next step of the cycle keeps the record on screen.
    connect(&records_->browser, &RecordBrowser::loading, this, [this] { applyingForm_ = true; });
    connect(&records_->browser, &RecordBrowser::recordLoaded, this, &NoFramMain::takeRecordIntoForm);
}

void NoFramMain::takeRecordIntoForm()
{
    applyingForm_ = false;
    std::vector<QString> texts;
    for (const FieldBinding& b : fieldBindings_)
        texts.push_back(b.edit ? b.edit->text() : b.combo ? b.combo->currentText() : b.field->text);
    const int checkType = form_.cb_CheckType->currentIndex();
    const bool frontShown = !form_.widget_FrontImage->isHidden();
    const bool rearShown = !form_.widget_RearImage->isHidden();

    // The record's vehicle type shows its groups (the standard ones locked, as for any stored record);
    // refused while a pass is measured, as the operator's own change would be.
    cycle_->VehicleTypeChange(form_.cb_VehicleType->currentText());

    workflow::MeasureForm& f = cycle_->form();
    for (size_t i = 0; i < fieldBindings_.size(); ++i)
        fieldBindings_[i].field->text = texts[i];
    f.checkType.index = checkType;
    for (const char* name : records::StoredRecordLockedInputs(session().platformConnected)) {
        if (qstrcmp(name, "cb_CheckType") == 0)
            f.checkType.enabled = false;
        for (const FieldBinding& b : fieldBindings_) {
            const QWidget* widget = b.edit ? static_cast<QWidget*>(b.edit) : b.combo;
            if (widget && widget->objectName() == QLatin1String(name))
                b.field->enabled = false;
        }
    }
    f.frontImageShown = frontShown;
    f.rearImageShown = rearShown;
    // A loaded record can be printed again; the view's presets frame the stored vehicle.
    f.print.enabled = true;
    f.view.length = f.measured.length.text.toFloat();
    f.view.height = f.measured.height.text.toFloat();
    applyForm();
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
    slidePage(i, false);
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
