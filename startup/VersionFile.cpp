/*
 * Reads the updater's XML version files and turns their version text into a time stamp:
 * ReadVersion() extracts the text, and VersionStamp() checks it and converts it to a QDateTime.
 */
#include "startup/VersionFile.h"

#include <QXmlStreamReader>

namespace startup {

VersionRead ReadVersion(const QByteArray& document)
{
    VersionRead read;
    QXmlStreamReader xml(document);
    QString version;
    bool found = false;
    // Keeps reading to the end even after the version is found, so a later parse error still
    // rejects the document.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!found && xml.isStartElement() && xml.name() == QLatin1String("version")) {
            found = true;
            // IncludeChildElements joins the text of nested elements, so
            // <version>12<b>34</b></version> yields "1234".
            version = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    if (xml.hasError()) {
        read.error = xml.errorString();
        read.line = xml.lineNumber();
        read.column = xml.columnNumber();
        return read;
    }
    // The stamp is ASCII; anything else cannot be one.
    read.version = QString::fromLatin1(version.toLatin1());
    return read;
}

QDateTime VersionStamp(const QString& version)
{
    // Only twelve plain digits reach fromString(), which still returns invalid for impossible
    // values such as month 13.
    if (version.size() != 12)
        return {};
    for (QChar c : version)
        if (c < u'0' || c > u'9')
            return {};
    return QDateTime::fromString(version, QStringLiteral("yyyyMMddhhmm"));
}

} // namespace startup
