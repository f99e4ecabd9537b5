/*
 * Builds the names and text lines of pass recordings: a per-second path prefix made unique against
 * existing files, and tab-separated header, background, scan and light-curtain lines ended by
 * kLineEnd. Numbers are formatted with snprintf and to_chars straight into std::string, and the
 * Append functions add to a buffer the caller keeps.
 */
#include "pass/RecordFormat.h"

#include <charconv>
#include <cstdio>

namespace engine {

QString MakeRecordPrefix(int mode, const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    // The date and time fields are zero-padded, and the trailing $ is where each recording's
    // suffix is attached.
    return QString::asprintf("Datas//%d//R%04d%02d%02d_%02d%02d%02d$", mode, d.year(), d.month(), d.day(),
                             c.hour(), c.minute(), c.second());
}

QString NewRecordPrefix(int mode, const QDateTime& localTime,
                        const std::function<bool(const QString&)>& exists)
{
    const QString base = MakeRecordPrefix(mode, localTime);
    // A prefix is taken when any of the four recording files already exists under it.
    auto taken = [&exists](const QString& prefix) {
        for (const char* suffix : {"0.rec", "1.rec", "F.rec", "Pin.rec"})
            if (exists(prefix + QLatin1String(suffix)))
                return true;
        return false;
    };
    QString prefix = base;
    // Within one second there are never many passes; past that the recordings refuse to overwrite.
    for (int n = 2; n < 1000 && taken(prefix); ++n)
        prefix = base.left(base.size() - 1) + QStringLiteral("_%1$").arg(n);
    return prefix;
}

const char* SideFileSuffix(bool isLeft)
{
    return isLeft ? "1.rec" : "0.rec";
}

void AppendTime(std::string& out, double seconds)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    // A negative snprintf result appends nothing.
    out.append(buffer, n > 0 ? size_t(n) : 0);
}

void AppendInt(std::string& out, long long value)
{
    char buffer[24];
    // 24 characters hold any long long with its sign.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string SideHeaderLine(bool isLeft, int startBeam, int endBeam, int offset, int height, int rotation)
{
    std::string line;
    AppendInt(line, isLeft ? 1 : 0);
    // The side flag comes first, then five tab-separated fields with no trailing tab.
    for (int value : {startBeam, endBeam, offset, height, rotation}) {
        line += '\t';
        AppendInt(line, value);
    }
    line += kLineEnd;
    return line;
}

std::string BackgroundLine(const int* values, int count)
{
    std::string line;
    // Every value is followed by a tab, so the line ends with a tab before kLineEnd.
    for (int i = 0; i < count; ++i) {
        AppendInt(line, values[i]);
        line += '\t';
    }
    line += kLineEnd;
    return line;
}

void AppendSideScanLine(std::string& out, bool isLeft, double time, int distance, const std::uint16_t* ranges,
                        int count)
{
    // The side flag uses the same 1 and 0 as the header line.
    out += isLeft ? "1\t" : "0\t";
    AppendTime(out, time);
    out += '\t';
    AppendInt(out, distance);
    out += '\t';
    for (int i = 0; i < count; ++i) {
        AppendInt(out, ranges[i]);
        out += '\t';
    }
    out += kLineEnd;
}

std::string FrontHeaderLine(int startBeam, int endBeam, int frontHeight)
{
    std::string line;
    AppendInt(line, startBeam);
    line += '\t';
    AppendInt(line, endBeam);
    line += '\t';
    AppendInt(line, frontHeight);
    line += kLineEnd;
    return line;
}

void AppendFrontScanLine(std::string& out, double time, int distance, const std::uint16_t* ranges, int count)
{
    AppendTime(out, time);
    out += '\t';
    AppendInt(out, distance);
    out += '\t';
    for (int i = 0; i < count; ++i) {
        AppendInt(out, ranges[i]);
        out += '\t';
    }
    out += kLineEnd;
}

void AppendBeamString(std::string& out, const std::uint8_t* bytes, int count)
{
    // Each byte is written most significant bit first, as eight characters: 0x05 gives "00000101".
    for (int i = 0; i < count; ++i)
        for (int bit = 7; bit >= 0; --bit)
            out += (bytes[i] >> bit) & 1 ? '1' : '0';
}

void AppendPinLine(std::string& out, double time, int distance, const std::uint8_t* bytes, int count)
{
    AppendTime(out, time);
    out += '\t';
    AppendInt(out, distance);
    out += '\t';
    AppendBeamString(out, bytes, count);
    out += kLineEnd;
}

} // namespace engine
