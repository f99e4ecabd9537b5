/*
 * Lays the HTML report out once at a fixed 96 dots per inch and paints it page by page onto any
 * paged device, scaled from layout pixels to the device's dots. LaidOutReport builds the text
 * document against a one-pixel image of fixed resolution and sizes its pages from the device
 * layout's paintable area. DrawReport walks the device's page ranges, shifting and clipping the
 * one tall document to each page's band. WriteReportPdf sets up a PDF writer with the report's
 * layout and first-page range and hands it to DrawReport.
 */
#include "records/print/ReportPages.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace records {
namespace {

constexpr double kLayoutDpi = 96.0;

// A stand-in device of kLayoutDpi for the text layout's metrics, so that the layout does not follow the
// screen the station happens to run on.
class LayoutDevice
{
public:
    LayoutDevice() : image_(1, 1, QImage::Format_RGB32)
    {
        // QImage keeps resolution in dots per metre: 96 / 0.0254 = 3779.5, rounded to 3780.
        const int dotsPerMetre = qRound(kLayoutDpi / 0.0254);
        image_.setDotsPerMeterX(dotsPerMetre);
        image_.setDotsPerMeterY(dotsPerMetre);
    }
    QPaintDevice* device() { return &image_; }

private:
    QImage image_;
};

// The document laid out on pages the size of the layout's paintable area.
struct LaidOutReport
{
    LayoutDevice metrics;
    QTextDocument document;
    QSizeF page; // in layout pixels

    LaidOutReport(const QString& html, const QPageLayout& layout)
    {
        // The layout measures fonts against this fixed-resolution image rather than the screen.
        document.documentLayout()->setPaintDevice(metrics.device());
        document.setHtml(html);
        const QRectF points = layout.paintRect(QPageLayout::Point);
        // The paint rectangle is in points (1/72 inch); A4 less 20 + 20 mm is 170 mm, about 481.9
        // pt, so 642.5 layout pixels wide, and 271 mm high gives about 1024.3.
        page = QSizeF(points.width() * kLayoutDpi / 72.0, points.height() * kLayoutDpi / 72.0);
        // With a page size the document counts pages of this height, stacked one below the other
        // in a single coordinate space.
        document.setPageSize(page);
    }
};

} // namespace

QPageLayout ReportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 13, 20, 13),
                       QPageLayout::Millimeter);
}

bool DrawReport(const QString& html, QPagedPaintDevice& device)
{
    LaidOutReport report(html, device.pageLayout());
    const int pages = report.document.pageCount();
    const QPageRanges ranges = device.pageRanges();
    // No ranges means every page; otherwise clamped to 1 ... pageCount, so a range 1-1 over a
    // three-page report draws page 1 only.
    const int first = ranges.isEmpty() ? 1 : std::max(1, ranges.firstPage());
    const int last = ranges.isEmpty() ? pages : std::min(pages, ranges.lastPage());

    QPainter painter;
    // Nothing is drawn when painting cannot start, such as an unwritable PDF path.
    if (!painter.begin(&device))
        return false;
    // Layout pixels to device dots: at 300 dpi the factor is 300 / 96 = 3.125.
    const double sx = device.logicalDpiX() / kLayoutDpi;
    const double sy = device.logicalDpiY() / kLayoutDpi;
    const double height = report.page.height();
    bool firstDrawn = true;
    for (int page = first; page <= last; ++page) {
        // Ranges may have gaps: with 1-2 and 5, pages 3 and 4 are skipped.
        if (!ranges.isEmpty() && !ranges.contains(page))
            continue;
        // A new page only between drawn pages, so the output does not start with a blank sheet.
        if (!firstDrawn)
            device.newPage();
        firstDrawn = false;
        painter.save();
        painter.scale(sx, sy);
        // Page n is the band starting at (n - 1) * height; page 2 begins at y = 1024.3 for the A4
        // layout.
        const QRectF area(0, (page - 1) * height, report.page.width(), height);
        // Moving the band up to y = 0 puts it at the top of the sheet; the clip keeps the
        // neighbouring pages' lines out.
        painter.translate(0, -area.top());
        painter.setClipRect(area);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = area;
        // Text is drawn black whatever the application palette says.
        context.palette.setColor(QPalette::Text, Qt::black);
        report.document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    // The result of ending the painter, so a device that fails while finishing still reports
    // false.
    return painter.end();
}

bool WriteReportPdf(const QString& html, const QString& path, QString* error)
{
    {
        // The inner block ends the writer before the error text is built.
        QPdfWriter writer(path);
        writer.setPageLayout(ReportPageLayout());
        writer.setPageRanges([] {
            QPageRanges r;
            r.addRange(kReportFirstPage, kReportLastPage);
            return r;
        }());
        // Resolution of the PDF's device coordinates, giving a scale of 3.125 in DrawReport.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Kestran"));
        writer.setTitle(QStringLiteral("机动车外廓尺寸检测报告"));
        if (DrawReport(html, writer))
            return true;
    }
    if (error)
        *error = QStringLiteral("cannot write %1").arg(QFileInfo(path).absoluteFilePath());
    return false;
}

} // namespace records
