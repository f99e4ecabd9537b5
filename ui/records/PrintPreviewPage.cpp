/*
 * Builds the print-preview page: a preview widget that paints through a screen-resolution printer
 * owned by the page, with print and close buttons. fillReport reads a record and context from the
 * ReportSource, prepares the HTML from the template, and keeps the HTML and record id. Preview and
 * printHtml both call fillReport first, so every preview or print shows the window's data at that
 * moment. The preview's paint handler and print() draw the same html_ after SetReportPage, so the
 * screen and the paper share one page setup. A failure becomes a hostStatus code and, outside
 * remote control, a warning dialog.
 */
#include "ui/records/PrintPreviewPage.h"

#include "records/Log.h"
#include "records/Report.h"
#include "records/print/ReportPages.h"
#include "ui/records/PageButton.h"
#include "ui/records/ReportSource.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

#include <QHBoxLayout>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace {

// Gives a printer the report's page layout and fixed page range; the preview printer gets it once
// at construction and each real printer gets it in print(), so both paginate alike.
void SetReportPage(QPrinter& printer)
{
    printer.setPageLayout(records::ReportPageLayout());
    printer.setFromTo(records::kReportFirstPage, records::kReportLastPage);
}

} // namespace

// An empty templatePath falls back to records::kReportTemplatePath, and that path is kept for
// every later fill.
PrintPreviewPage::PrintPreviewPage(workflow::Dialogs& dialogs, const workflow::Session& session,
                                   const ReportSource& source, QWidget* parent, const QString& templatePath)
    : QWidget(parent), dialogs_(dialogs), session_(session), source_(source),
      templatePath_(templatePath.isEmpty() ? QString::fromLatin1(records::kReportTemplatePath)
                                           : templatePath),
      previewPrinter_(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    setObjectName(QStringLiteral("widget_PrintPreview"));
    setAccessibleName(QStringLiteral("打印预览"));
    setAutoFillBackground(true);
    // The page setup must be on the preview printer before the preview widget first asks for a
    // paint.
    SetReportPage(*previewPrinter_);

    frame_ = new QWidget(this);
    frame_->setObjectName(QStringLiteral("widgetPreview"));
    frame_->setAccessibleName(QStringLiteral("报表预览"));
    // The widget holds only a raw pointer to previewPrinter_, which the page owns; this is why the
    // destructor removes the widget first.
    preview_ = new QPrintPreviewWidget(previewPrinter_.get(), frame_);
    preview_->setObjectName(QStringLiteral("webView4Print"));
    preview_->setAccessibleName(QStringLiteral("检测报告"));
    preview_->setZoomFactor(kPreviewZoom);
    // The handler draws whatever html_ holds when the widget repaints, which is empty until the
    // first successful fill.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { records::DrawReport(html_, *printer); });
    auto* frameLayout = new QVBoxLayout(frame_);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(preview_);

    QPushButton* print = PageButton("pb_PreviewPrint", "打印", this);
    QPushButton* close = PageButton("pb_PreviewClose", "关闭", this);
    connect(print, &QPushButton::clicked, this, &PrintPreviewPage::printHtml);
    connect(close, &QPushButton::clicked, this, &PrintPreviewPage::PreviewClose);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->addWidget(frame_, 1);
    layout->addLayout(buttons);
}

// Members are destroyed before the QWidget base deletes its children, so without the explicit
// delete the printer would go while the preview still pointed at it.
PrintPreviewPage::~PrintPreviewPage()
{
    // The preview paints through the printer; it goes first.
    delete preview_;
}

bool PrintPreviewPage::fillReport()
{
    const records::MeasureRecord record = source_.reportRecord();
    const records::PreparedReport report =
        records::PrepareReport(record, source_.reportContext(), templatePath_);
    // html_ and serialNumber_ stay untouched on failure. Incomplete maps to the incomplete status
    // and text, and any other problem maps to the template ones.
    if (report.problem != records::ReportProblem::None) {
        const bool incomplete = report.problem == records::ReportProblem::Incomplete;
        emit hostStatus(incomplete ? records::kReportIncompleteStatus : records::kReportTemplateStatus);
        // Remote control only suppresses the modal dialog; the host still gets the status signal.
        if (!session_.remoteControl)
            dialogs_.warning(QString::fromUtf8(records::kReportTitle),
                             QString::fromUtf8(incomplete ? records::kReportIncompleteText
                                                          : records::kReportTemplateText));
        return false;
    }
    html_ = report.html;
    serialNumber_ = record.id;
    // updatePreview raises paintRequested, so the widget redraws from the html_ just stored.
    preview_->updatePreview();
    return true;
}

bool PrintPreviewPage::Preview()
{
    if (!fillReport())
        return false;
    // The zoom is reset on every show, so the page always opens at kPreviewZoom whatever zoom the
    // widget was left at.
    preview_->setZoomFactor(kPreviewZoom);
    frame_->setVisible(true);
    preview_->setVisible(true);
    return true;
}

bool PrintPreviewPage::printHtml()
{
    if (!fillReport())
        return false;
    // A fresh printer for each print keeps the operator's dialog choices away from the preview
    // printer.
    QPrinter printer(QPrinter::ScreenResolution);
    // Offered as the file name when printing to a file.
    printer.setDocName(serialNumber_.isEmpty() ? QStringLiteral("report") : serialNumber_);
    QPrintDialog dialog(&printer, window());
    dialog.setWindowTitle(QString::fromUtf8(kPrintDialogTitle));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // print() calls SetReportPage after the dialog, so the report's layout and page range replace
    // whatever the dialog set for them.
    return print(printer);
}

bool PrintPreviewPage::print(QPrinter& printer)
{
    SetReportPage(printer);
    const bool drawn = records::DrawReport(html_, printer);
    // Both must hold: DrawReport reports success and the printer has not entered its error state.
    if (drawn && printer.printerState() != QPrinter::Error)
        return true;
    // Both the printer name and the output file name are logged, so a failed print to a file can
    // be told apart from one to a device.
    qCWarning(lcRecords) << "printing the report failed:" << printer.printerName()
                         << printer.outputFileName();
    if (!session_.remoteControl)
        dialogs_.warning(QString::fromUtf8(records::kReportTitle),
                         QString::fromUtf8(records::kPrintFailedText));
    return false;
}

void PrintPreviewPage::PreviewClose()
{
    // Only a request; the window that owns the page does the sliding.
    emit closeRequested();
}

} // namespace ui
