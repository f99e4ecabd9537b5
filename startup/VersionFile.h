#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The updater's version files: an XML document whose first element named "version", anywhere in it,
// holds the version as a time stamp "yyyyMMddhhmm".
namespace startup {

struct VersionRead
{
    // Empty when the document cannot be parsed or has no "version" element.
    QString version;
    // Why the document could not be parsed, where; empty when it could.
    QString error;
    qint64 line = 0;
    qint64 column = 0;
};

// Parses the whole document: a version found before a parse error does not count.
VersionRead ReadVersion(const QByteArray& document);

// The version's time stamp; invalid when the text is not "yyyyMMddhhmm".
QDateTime VersionStamp(const QString& version);

} // namespace startup
