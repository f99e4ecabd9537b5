#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The station's own files (INI file, command and result files, LED texts, report template) are GBK
// whatever the locale of the machine. Every conversion goes through these functions.
namespace config {

QString FromGbk(const QByteArray& bytes);
QByteArray ToGbk(const QString& text);
// Whether ToGbk keeps text intact (GBK lacks some characters; they would become '?').
bool IsGbkEncodable(QStringView text);

} // namespace config
