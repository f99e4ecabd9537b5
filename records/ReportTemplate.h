#pragma once

#include <QByteArray>

namespace records {

// The report template, relative to the working directory, in GBK with $Name$ placeholders.
inline constexpr char kReportTemplatePath[] = "../html/printMeasureQB.htm";

// The template a new station folder starts with, as GBK bytes.
QByteArray DefaultReportTemplate();

} // namespace records
