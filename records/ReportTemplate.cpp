/*
 * Loads the bundled report template and re-encodes it from UTF-8 to GBK; gives empty bytes when
 * the resource cannot be opened.
 */
#include "records/ReportTemplate.h"

#include "config/Gbk.h"

#include <QFile>

namespace records {

QByteArray DefaultReportTemplate()
{
    QFile file(QStringLiteral(":/records/printMeasureQB.htm"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return config::ToGbk(QString::fromUtf8(file.readAll()));
}

} // namespace records
