/*
 * Encodes and decodes the host-side wire formats for the host twin: one-byte command datagrams,
 * the vehicle datagram, the fixed-size status datagram, the GBK command file and the GBK result
 * file. Decoded statuses are printed through StatusJson and checked through StatusFieldIndex and
 * FieldNumber, which number state, code and serial 0 to 2 and the thirteen values 3 to 15.
 * Command-file values are quoted only when the plain form would not read back unchanged.
 */
#include "twins/HostEncoding.h"

#include "config/Gbk.h"

#include <QRegularExpression>

namespace twins::host {

namespace {

struct NamedCode
{
    std::string_view name;
    int code;
};

constexpr NamedCode kCommands[] = {
    {"init", 3}, {"shutdown", 4}, {"background", 5}, {"new", 6},    {"measure", 7},
    {"save", 8}, {"back", 9},     {"next", 10},      {"close", 11},
};

constexpr CommandFileKey kCommandFileKeys[] = {
    {"serial", "检验流水号"},    {"newVehicle", "是否新车"}, {"plate", "车牌号码"},
    {"plateType", "号牌种类"},   {"engineNo", "发动机号"},   {"vin", "底盘号码"},
    {"kind", "车辆类型"},        {"colour", "车身颜色"},     {"owner", "车主单位"},
    {"length", "出厂长"},        {"width", "出厂宽"},        {"height", "出厂高"},
    {"inspections", "检测次数"}, {"mass", "出厂重量"},       {"axle1", "一二轴轴距"},
    {"axle2", "二三轴轴距"},     {"axle3", "三四轴轴距"},    {"axle4", "四五轴轴距"},
    {"boxLength", "货箱出厂长"}, {"boxWidth", "货箱出厂宽"}, {"boxHeight", "货箱出厂高"},
    {"boardHeight", "栏板高度"},
};

// Little-endian: byte offset+i supplies bits 8i to 8i+7, so 01 00 00 80 reads as 0x80000001, which
// the cast makes negative. The caller keeps offset+4 within the span.
std::int32_t Int32At(std::span<const std::uint8_t> d, size_t offset)
{
    std::uint32_t u = 0;
    for (size_t i = 0; i < 4; ++i)
        u |= std::uint32_t(d[offset + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

bool IsAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool NeedsQuotes(const QString& value)
{
    if (value.isEmpty())
        return false;
    // Surrounding blanks and a leading @ need quotes to read back as written.
    if (value.front().isSpace() || value.back().isSpace() || value.front() == u'@')
        return true;
    for (QChar c : value) {
        if (c == u',' || c == u';' || c == u'#' || c == u'"' || c == u'\\' || c.unicode() < 0x20)
            return true;
    }
    return false;
}

QString QuotedValue(const QString& value)
{
    if (!NeedsQuotes(value))
        return value;
    QString out = QStringLiteral("\"");
    // A leading at-sign would be read as the settings class's typed-value notation; "@@" is a plain "@".
    if (value.front() == u'@')
        out += u'@';
    for (QChar c : value) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            // Other control characters become two-digit hex escapes, so 0x01 is written as \x01.
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

} // namespace

std::optional<int> CommandCodeNamed(std::string_view name)
{
    for (const NamedCode& c : kCommands) {
        if (c.name == name)
            return c.code;
    }
    return std::nullopt;
}

std::string CommandDatagram(int code)
{
    // Only the low byte of the code is kept: 263 would send 0x07.
    return std::string(1, char(std::uint8_t(code)));
}

std::string VehicleDatagram(std::string_view typeCode, int checkType, int startAxis)
{
    // The measure code 7, then the type characters, then two index bytes; -1 is sent as 0xFF.
    std::string d = CommandDatagram(7);
    d += typeCode;
    d += char(std::uint8_t(checkType));
    d += char(std::uint8_t(startAxis));
    return d;
}

std::optional<Status> DecodeStatus(std::span<const std::uint8_t> d)
{
    if (d.size() != size_t(kStatusSize))
        return std::nullopt;
    Status s;
    s.state = d[0];
    s.code = d[1];
    size_t serialEnd = 2;
    // The serial occupies bytes 2 to 21; the scan stops at the first zero or at byte 22.
    while (serialEnd < 22 && d[serialEnd] != 0)
        ++serialEnd;
    s.serial =
        config::FromGbk(QByteArray(reinterpret_cast<const char*>(d.data()) + 2, qsizetype(serialEnd - 2)));
    // Value i sits at 22 + 4i, so the last one ends at byte 73 and bytes 74–81 are not read.
    for (size_t i = 0; i < size_t(kStatusValues); ++i)
        s.values[i] = Int32At(d, 22 + 4 * i);
    return s;
}

QJsonObject StatusJson(const Status& s)
{
    QJsonObject o;
    o[QStringLiteral("state")] = s.state;
    o[QStringLiteral("code")] = s.code;
    o[QStringLiteral("serial")] = s.serial;
    for (size_t i = 0; i < size_t(kStatusValues); ++i)
        o[QLatin1String(kStatusValueNames[i])] = s.values[i];
    return o;
}

int StatusFieldIndex(std::string_view name)
{
    if (name == "state")
        return kStateField;
    if (name == "code")
        return kCodeField;
    if (name == "serial")
        return kSerialField;
    for (size_t i = 0; i < size_t(kStatusValues); ++i) {
        // Values are numbered after the three fixed fields: "length" is 3, "axle4" is 15.
        if (name == kStatusValueNames[i])
            return 3 + int(i);
    }
    return -1;
}

std::optional<long long> FieldNumber(const Status& s, int field)
{
    if (field == kStateField)
        return s.state;
    if (field == kCodeField)
        return s.code;
    // Serial (2) and any other index give nothing.
    if (field >= 3 && field < 3 + kStatusValues)
        return s.values[size_t(field - 3)];
    return std::nullopt;
}

std::span<const CommandFileKey> CommandFileKeys()
{
    return kCommandFileKeys;
}

std::optional<QString> CommandFileKeyFor(const QString& name)
{
    // Short names are compared exactly, case included.
    for (const CommandFileKey& k : kCommandFileKeys) {
        if (name == QLatin1String(k.name))
            return QString::fromUtf8(k.key);
    }
    // The station's own (Chinese) keys, and any other a host may write, go as they are; an unknown
    // short name is more likely a typing error.
    if (name.isEmpty() || IsAscii(name))
        return std::nullopt;
    return name;
}

QByteArray CommandFileText(const CommandFileEntries& entries)
{
    QString text = QStringLiteral("[检测信息]\r\n");
    for (const auto& [key, value] : entries)
        text += key + u'=' + QuotedValue(value) + QStringLiteral("\r\n");
    return config::ToGbk(text);
}

ResultFile ReadResultFile(const QByteArray& bytes)
{
    ResultFile r;
    const QString text = config::FromGbk(bytes);
    r.lines = text.split(QStringLiteral("\r\n"));
    // Splitting text that ends in CR LF leaves an empty last element; it is dropped and reported.
    if (text.endsWith(QStringLiteral("\r\n"))) {
        r.problems << QStringLiteral("line end after the last line");
        r.lines.removeLast();
    }
    // Matches an LF at the very start of the text or after any character other than CR.
    if (text.contains(QRegularExpression(QStringLiteral("(^|[^\r])\n"))))
        r.problems << QStringLiteral("line end without CR");
    if (r.lines.isEmpty() || r.lines.front() != QStringLiteral("[结果]"))
        r.problems << QStringLiteral("no [结果] header");
    for (qsizetype i = 1; i < r.lines.size(); ++i) {
        const QString& line = r.lines[i];
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            r.problems << QStringLiteral("line %1 has no \"=\"").arg(i + 1);
            continue;
        }
        // Only the first "=" splits, so a value may itself contain "=".
        r.values[line.left(equals)] = line.mid(equals + 1);
    }
    return r;
}

std::string Hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string Hex(std::string_view bytes)
{
    return Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace twins::host
