#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The platform's answer documents: the return string of queryObjectOut and writeObjectOut, read as
// UTF-8 XML of the form
//
//   <root><head><code>1</code>…</head><body><record><name>value</name>…</record></body></root>
//
// (any names for the root, head and record elements). The code is the text of the element "code"
// in the first child element of the document element; "1" is success. A query's record is the first
// child element of the element "body" under the document element. Values are taken as received:
// nothing is percent-decoded.
namespace platform {

enum class AnswerStatus {
    Parsed,    // well-formed, with a document element
    Empty,     // nothing but white space (or nothing at all) came back
    Malformed, // not well-formed XML
};

struct PlatformAnswer
{
    AnswerStatus status = AnswerStatus::Empty;
    QString rootName; // local name of the document element, for the log
    QString code;     // empty when there is no such element
    // The record's child elements in document order, (name, text); absent without body or record.
    std::optional<QList<std::pair<QString, QString>>> record;

    bool succeeded() const { return status == AnswerStatus::Parsed && code == u"1"; }
    // The text of the record's first child element of that name; empty when it is missing.
    QString field(const QString& name) const;
};

PlatformAnswer ParsePlatformAnswer(const QByteArray& utf8);

} // namespace platform
