/*
 * Builds the result file's text from the form's fields and writes it into the command folder.
 * ResultFileText formats fourteen CR LF-separated lines, the percentages from DeviationText, and
 * converts them to GBK; WriteResultFile removes an existing file, then writes through QSaveFile so
 * the new text appears only on commit.
 */
#include "remote/ResultFile.h"

#include "config/Gbk.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace remote {

namespace {

float FieldNumber(const QString& text)
{
    // The settings class's conversion: 0 for an empty or malformed text.
    return text.toFloat();
}

} // namespace

QString DeviationText(const QString& measured, const QString& standard)
{
    const float m = FieldNumber(measured);
    const float s = FieldNumber(standard);
    // Single precision as the station computes it; a zero standard divides to an infinity.
    const float percent = (m - s) / s * 100;
    // General notation drops trailing zeros: a deviation of exactly 10 is written "10".
    return QString::number(double(percent), 'g', 6);
}

QByteArray ResultFileText(const ResultFields& f)
{
    const QStringList lines = {
        QStringLiteral("[结果]"),
        QStringLiteral("长=") + f.length,
        QStringLiteral("宽=") + f.width,
        QStringLiteral("高=") + f.height,
        QStringLiteral("长百分比=") + DeviationText(f.length, f.standardLength),
        QStringLiteral("宽百分比=") + DeviationText(f.width, f.standardWidth),
        QStringLiteral("高百分比=") + DeviationText(f.height, f.standardHeight),
        QStringLiteral("长判定=") + QString::number(f.lengthVerdict),
        QStringLiteral("宽判定=") + QString::number(f.widthVerdict),
        QStringLiteral("高判定=") + QString::number(f.heightVerdict),
        QStringLiteral("一二轴轴距=") + f.axisDis1,
        QStringLiteral("二三轴轴距=") + f.axisDis2,
        QStringLiteral("三四轴轴距=") + f.axisDis3,
        QStringLiteral("四五轴轴距=") + f.axisDis4,
    };
    // join puts CR LF only between lines, so the last line has no line end.
    return config::ToGbk(lines.join(QStringLiteral("\r\n")));
}

ResultFileWrite WriteResultFile(const QString& commandFolder, const ResultFields& fields)
{
    ResultFileWrite result;
    result.path = QDir(commandFolder).filePath(QLatin1String(kResultFileName));
    // When the old file cannot be removed nothing is written and the error names the removal.
    if (QFile::exists(result.path) && !QFile::remove(result.path)) {
        result.error = QStringLiteral("cannot delete the previous result file");
        return result;
    }
    QSaveFile file(result.path);
    const QByteArray text = ResultFileText(fields);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    // A short write or failed commit leaves no new file: the uncommitted temporary file is
    // discarded when QSaveFile is destroyed.
    if (file.write(text) != text.size() || !file.commit()) {
        result.error = file.errorString();
        return result;
    }
    result.written = true;
    return result;
}

} // namespace remote
