#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QPrinter;
class QPrintPreviewWidget;

namespace workflow {
class Dialogs;
struct Session;
} // namespace workflow

namespace ui {

class ReportSource;

// The print-preview page (`widget_PrintPreview`): the filled report shown page by page as it will be
// printed (`webView4Print` inside `widgetPreview`), with buttons to print it and to close the page. The
// window slides the page in and out; printing is also reachable from the window's own print button.
//
// User-interface thread only.
class PrintPreviewPage : public QWidget
{
    Q_OBJECT
public:
    // `templatePath`: the report template, read afresh at every fill.
    PrintPreviewPage(workflow::Dialogs& dialogs, const workflow::Session& session, const ReportSource& source,
                     QWidget* parent = nullptr, const QString& templatePath = QString());
    ~PrintPreviewPage() override;

    static constexpr double kPreviewZoom = 0.85;
    static constexpr char kPrintDialogTitle[] = "打印测量结果";

    // Prints the last filled report on a printer the operator has chosen: page 1 on A4 with margins
    // 20/13/20/13 mm. A print that fails (the printer reports an error) is reported ("打印失败", not in
    // remote control mode). Whether it was printed.
    bool print(QPrinter& printer);

    // The last filled report (HTML).
    const QString& html() const { return html_; }
    QPrintPreviewWidget* preview() const { return preview_; }

public slots:
    // Fills the report from the source. When a required field is empty or the template cannot be read,
    // the operator is warned (not in remote control mode), hostStatus carries 5 or 6, and false comes
    // back; the preview keeps what it showed.
    bool fillReport();
    // Fills the report and shows it at zoom 0.85.
    bool Preview();
    // Fills the report and asks for a printer in the print dialog (title "打印测量结果", the window as
    // parent); accepted, prints as print() does. A cancelled dialog prints nothing. Whether the report was
    // printed.
    bool printHtml();
    // Asks the window to slide the page away.
    void PreviewClose();

signals:
    // The status code for the control host (5 incomplete data, 6 no template).
    void hostStatus(int code);
    void closeRequested();

private:
    workflow::Dialogs& dialogs_;
    const workflow::Session& session_;
    const ReportSource& source_;
    QString templatePath_;
    QString html_;
    QString serialNumber_;
    std::unique_ptr<QPrinter> previewPrinter_;
    QWidget* frame_ = nullptr;
    QPrintPreviewWidget* preview_ = nullptr;
};

} // namespace ui
