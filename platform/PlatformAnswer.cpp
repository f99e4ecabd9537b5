/*
 * Turns the platform's raw answer bytes into a PlatformAnswer and looks record fields up by name.
 * Blank input stays Empty, XML that does not parse is Malformed, and anything else is Parsed with
 * its root name, code and record filled in.
 */
#include "platform/PlatformAnswer.h"

#include <QDomDocument>

namespace platform {

QString PlatformAnswer::field(const QString& name) const
{
    if (!record)
        return {};
    // The scan runs in document order, so when a name occurs twice the first occurrence wins. For
    // example, a record with two sj elements gives the first one's text.
    for (const auto& [fieldName, text] : *record) {
        if (fieldName == name)
            return text;
    }
    return {};
}

PlatformAnswer ParsePlatformAnswer(const QByteArray& utf8)
{
    PlatformAnswer answer;
    // Input that is only white space keeps the status Empty rather than Malformed, so that write()
    // can report kNoData.
    if (utf8.trimmed().isEmpty())
        return answer;
    // The answer is UTF-8 whatever its declaration says.
    QDomDocument document;
    if (!document.setContent(QString::fromUtf8(utf8))) {
        answer.status = AnswerStatus::Malformed;
        return answer;
    }
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return answer;
    answer.status = AnswerStatus::Parsed;
    answer.rootName = root.tagName();
    // Each firstChildElement() call on a null element gives another null element, so a missing
    // head or code element yields an empty code rather than an error.
    answer.code = root.firstChildElement().firstChildElement(QStringLiteral("code")).text();
    const QDomElement body = root.firstChildElement(QStringLiteral("body"));
    const QDomElement record = body.firstChildElement();
    if (!record.isNull()) {
        QList<std::pair<QString, QString>> fields;
        for (QDomElement e = record.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            fields.append({e.tagName(), e.text()});
        answer.record = std::move(fields);
    }
    return answer;
}

} // namespace platform
