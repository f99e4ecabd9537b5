#pragma once

#include <QByteArray>
#include <QString>

// The station's own files (INI file, command and result files, LED texts, report template) are GBK
// whatever the locale of the machine. Every conversion goes through these two functions.
namespace config {

QString FromGbk(const QByteArray& bytes);
QByteArray ToGbk(const QString& text);

} // namespace config
