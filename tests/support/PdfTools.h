/*
 * Runs the poppler command-line tools on a PDF and reads out its page count, whether its page size
 * is A4, its laid-out text and its number of images. A tool that fails, runs past 30 s or exits
 * non-zero yields an empty string, and the matching fact then reads 0, false or empty.
 */
#pragma once

// What a written PDF holds, as the poppler tools (pdfinfo, pdftotext, pdfimages) read it.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace testsupport {

inline QString RunPoppler(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfFacts
{
    int pages = 0;
    bool a4 = false;
    QString text; // pdftotext -layout
    int images = 0;
};

inline PdfFacts ReadPdf(const QString& path)
{
    PdfFacts facts;
    const QString info = RunPoppler(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    facts.pages = pages.hasMatch() ? pages.captured(1).toInt() : 0;
    facts.a4 = QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)")).match(info).hasMatch();
    facts.text =
        RunPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Two header lines, then one line per image.
    const QStringList images = RunPoppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})
                                   .split(u'\n', Qt::SkipEmptyParts);
    // Clamped so that empty output, from a failed run, gives 0 images rather than -2.
    facts.images = std::max(0, int(images.size()) - 2);
    return facts;
}

} // namespace testsupport
