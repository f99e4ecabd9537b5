#pragma once

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

// The filled report (HTML) laid out on paper and drawn page by page, the same way onto the preview, a
// printer and a PDF file. The layout is made at 96 dots per inch whatever the screen, so the template's
// pixel sizes mean the same everywhere, and scaled to the device.
namespace records {

// A4 portrait, margins left 20, top 13, right 20, bottom 13 mm.
QPageLayout ReportPageLayout();
// Only the first page is printed.
inline constexpr int kReportFirstPage = 1;
inline constexpr int kReportLastPage = 1;

// Lays the report out on the device's page and draws the pages of its page ranges (all pages when it
// has none). The device's page layout and ranges are the caller's. False when nothing could be drawn
// (the device would not start painting, e.g. a file that cannot be written).
bool DrawReport(const QString& html, QPagedPaintDevice& device);

// Writes the report's first page into a PDF file with the report's page layout. False, with a reason,
// when the file cannot be written.
bool WriteReportPdf(const QString& html, const QString& path, QString* error = nullptr);

} // namespace records
