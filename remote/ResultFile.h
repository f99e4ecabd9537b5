#pragma once

#include <QByteArray>
#include <QString>

// The result file "/TestResult.flag" that the station leaves in the command folder for the control
// host in command-file mode. GBK text, lines separated by CR LF, no line end after the last line:
//
//   [结果]
//   长=<le_length_m>          宽=<le_width_m>          高=<le_height_m>
//   长百分比=<p>              宽百分比=<p>             高百分比=<p>
//   长判定=<1|0>              宽判定=<1|0>             高判定=<1|0>
//   一二轴轴距=<le_AxisDis1_m> ... 四五轴轴距=<le_AxisDis4_m>
//
// (one key per line, in that order). A percentage is (measured - standard) / standard * 100 in single
// precision, both read from the field texts (an empty or non-numeric text is 0), written with six
// significant digits and no trailing zeros; a standard of 0 gives "inf" (or "-inf", or "nan" when the
// measured value is 0 too).
namespace remote {

inline constexpr char kResultFileName[] = "TestResult.flag";
// Shown in a box titled "警告" when the file cannot be written.
inline constexpr char kResultFileUnwritable[] = "系统无法写入测量结果数据！";
inline constexpr char kResultFileUnwritableTitle[] = "警告";

struct ResultFields
{
    QString length, width, height;                              // measured (le_length_m ...)
    QString standardLength, standardWidth, standardHeight;      // standard (le_length ...)
    int lengthVerdict = 0, widthVerdict = 0, heightVerdict = 0; // 1 pass, 0 fail
    QString axisDis1, axisDis2, axisDis3, axisDis4;             // le_AxisDis1_m ...
};

// The percentage as written: six significant digits, general notation.
QString DeviationText(const QString& measured, const QString& standard);

QByteArray ResultFileText(const ResultFields& fields);

struct ResultFileWrite
{
    bool written = false;
    QString path;  // the file's full path
    QString error; // why not, for the log (the operator sees kResultFileUnwritable)
};

// Replaces "<folder>/TestResult.flag": an old file is deleted first, so that a failure never leaves
// the previous vehicle's result standing for this one; the new text goes to a temporary file in the
// folder that is renamed into place, so that the host never reads half of it.
ResultFileWrite WriteResultFile(const QString& commandFolder, const ResultFields& fields);

} // namespace remote
