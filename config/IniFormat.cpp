/*
 * Reads and writes INI text in the notation of the QSettings INI format, with the bytes always in
 * GBK. ParseIni decodes the bytes and splits them into lines. It keeps a section prefix from each
 * "[...]" line and hands every other line to readKeyLine, which cuts the key from comma-separated
 * value items, resolves C escapes and turns "@" forms into typed values through fromIniText.
 * WriteIni groups keys by their first slash into a General block and one block per section. It
 * escapes keys as the dialect asks, renders values as "@"-notated text through scalarText and
 * escapeValueItem, then encodes everything to GBK. IniDialect switches key escaping and whether a
 * line without "=" ends the parse.
 */
#include "config/IniFormat.h"

#include "config/Gbk.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <optional>

namespace config {
namespace {

// Typed values inside "@Variant(...)" use this data-stream version.
constexpr int kVariantStreamVersion = 7;

// Above the last code point: a value that cannot be a character.
constexpr char32_t kBeyondUnicode = 0x110000;

// Gives the digit value of one hexadecimal character in either case, or -1 so callers can test for
// a digit with >= 0; e.g. 'B' gives 11.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Values up to 0xffff go in as one UTF-16 unit, higher ones below kBeyondUnicode as a surrogate
// pair through fromUcs4, anything larger as U+FFFD; e.g. 0x1F600 becomes two units.
void appendCodePoint(QString& out, char32_t value)
{
    if (value <= 0xffff)
        out.append(QChar(char16_t(value)));
    else if (value < kBeyondUnicode)
        out.append(QString::fromUcs4(&value, 1));
    else
        out.append(QChar::ReplacementCharacter);
}

// "%XX" and "%UXXXX" escapes of key and section names.
QString unescapeKey(QStringView key)
{
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key[i] == u'%') {
            // "%U" selects four hex digits and a plain "%" two; e.g. "%3D" becomes '=' and
            // "%U4E2D" one character of value 0x4E2D.
            const bool wide = i + 1 < key.size() && key[i + 1] == u'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            // An escape cut short by the end of the key, or holding a non-hex digit, is no escape:
            // the '%' is copied and the characters after it are read again normally.
            if (first + digits <= key.size()) {
                char32_t value = 0;
                bool ok = true;
                for (qsizetype d = 0; d < digits && ok; ++d) {
                    const int h = hexValue(key[first + d]);
                    ok = h >= 0;
                    value = value * 16 + char32_t(h);
                }
                if (ok) {
                    out.append(QChar(char16_t(value)));
                    // Leaves i on the last digit so the loop's ++i lands just after the escape.
                    i = first + digits - 1;
                    continue;
                }
            }
        }
        out.append(key[i]);
    }
    return out;
}

// C escapes: \a \b \f \n \r \t \v \' \" \? \\, octal and \x hexadecimal forms.
QString resolveEscapes(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash that is the last character of the text is kept as it is.
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out.append(text[i]);
            continue;
        }
        const QChar c = text[++i];
        switch (c.unicode()) {
        case 'a':
            out.append(QChar(7));
            break;
        case 'b':
            out.append(QChar(8));
            break;
        case 'f':
            out.append(QChar(12));
            break;
        case 'n':
            out.append(QChar(10));
            break;
        case 'r':
            out.append(QChar(13));
            break;
        case 't':
            out.append(QChar(9));
            break;
        case 'v':
            out.append(QChar(11));
            break;
        // \x takes every following hex digit, not a fixed count, so "\x41g" gives 'A' then 'g';
        // the value is clamped at kBeyondUnicode, so a long run cannot overflow and comes out as
        // U+FFFD.
        case 'x': {
            char32_t value = 0;
            qsizetype j = i + 1;
            for (; j < text.size() && hexValue(text[j]) >= 0; ++j)
                value = std::min<char32_t>(value * 16 + char32_t(hexValue(text[j])), kBeyondUnicode);
            if (j == i + 1) {
                out.append(c); // "\x" without digits
            } else {
                appendCodePoint(out, value);
                i = j - 1;
            }
            break;
        }
        default:
            // Octal takes at most three digits, counting the one just read; e.g. "\101" gives 'A'
            // and "\1018" gives 'A' then '8', while "\0" alone gives NUL.
            if (c >= u'0' && c <= u'7') {
                char32_t value = 0;
                qsizetype j = i;
                for (; j < text.size() && j < i + 3 && text[j] >= u'0' && text[j] <= u'7'; ++j)
                    value = value * 8 + (text[j].unicode() - '0');
                appendCodePoint(out, value);
                // j - 1 so the outer ++i resumes at the first character after the digits.
                i = j - 1;
            } else {
                out.append(c); // \' \" \? \\ and anything unknown stand for themselves
            }
        }
    }
    return out;
}

// Types whose stream form is a fixed small record or a length-checked string. Containers are left
// out: their stream form declares an element count that is reserved before a single element is read.
bool isScalarStreamType(quint32 type)
{
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: // bool, int, uint, qlonglong, qulonglong, double, QChar
    case 10:
    case 12: // QString, QByteArray
    case 14:
    case 15:
    case 16: // QDate, QTime, QDateTime
    case 19:
    case 20:
    case 21:
    case 22: // QRect, QRectF, QSize, QSizeF
    case 23:
    case 24:
    case 25:
    case 26: // QLine, QLineF, QPoint, QPointF
        return true;
    default:
        return false;
    }
}

std::optional<QVariant> decodeStreamedVariant(const QByteArray& bytes)
{
    // The first four bytes hold the type id, big-endian as QDataStream writes it; fewer bytes
    // cannot name a type.
    if (bytes.size() < 4)
        return std::nullopt;
    const quint32 type = (quint32(uchar(bytes[0])) << 24) | (quint32(uchar(bytes[1])) << 16) |
                         (quint32(uchar(bytes[2])) << 8) | quint32(uchar(bytes[3]));
    // Any other type is refused before QDataStream reads a byte, and the caller then keeps the
    // text as it was.
    if (!isScalarStreamType(type))
        return std::nullopt;
    QDataStream stream(bytes);
    stream.setVersion(kVariantStreamVersion);
    QVariant value;
    stream >> value;
    // A truncated or malformed payload leaves a bad stream status, and the value is refused rather
    // than returned half-read.
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return value;
}

// Splits on spaces, dropping empty parts, and needs exactly count integers; e.g. "1 2  3 4" with
// count 4 gives {1,2,3,4}, while "1 2 3" or "1 x 3 4" gives nothing.
std::optional<QList<int>> integersIn(QStringView text, qsizetype count)
{
    const QStringList parts = text.toString().split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != count)
        return std::nullopt;
    QList<int> values;
    for (const QString& part : parts) {
        bool ok = false;
        values.append(part.toInt(&ok));
        if (!ok)
            return std::nullopt;
    }
    return values;
}

// The settings class's "@" notation; text that is not a well-formed typed value stays text.
QVariant fromIniText(const QString& text)
{
    if (!text.startsWith(u'@'))
        return text;
    // "@@" is how scalarText writes a string that itself starts with "@"; one "@" is dropped.
    if (text.startsWith(u"@@"))
        return text.mid(1);
    if (text == u"@Invalid()")
        return QVariant();
    if (!text.endsWith(u')'))
        return text;
    // Strips the given prefix and the closing parenthesis; e.g. "@Size(3 4)" with prefix "@Size("
    // yields "3 4".
    const auto inner = [&](QStringView prefix) { return QStringView(text).sliced(prefix.size()).chopped(1); };
    if (text.startsWith(u"@ByteArray("))
        return inner(u"@ByteArray(").toLatin1();
    if (text.startsWith(u"@Variant(")) {
        if (std::optional<QVariant> value = decodeStreamedVariant(inner(u"@Variant(").toLatin1()))
            return *value;
        return text;
    }
    if (text.startsWith(u"@Rect(")) {
        if (auto v = integersIn(inner(u"@Rect("), 4))
            return QRect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
    } else if (text.startsWith(u"@Size(")) {
        if (auto v = integersIn(inner(u"@Size("), 2))
            return QSize((*v)[0], (*v)[1]);
    } else if (text.startsWith(u"@Point(")) {
        if (auto v = integersIn(inner(u"@Point("), 2))
            return QPoint((*v)[0], (*v)[1]);
    }
    // A Rect, Size or Point with the wrong count of integers, and any unknown "@" name, stays
    // plain text.
    return text;
}

QString valueItem(QStringView raw)
{
    // Spaces around the item are trimmed, then one pair of enclosing quotes removed, so quoted
    // items keep inner and edge spaces; escapes resolve only after unquoting, so an escaped quote
    // inside stays a quote.
    QStringView item = raw.trimmed();
    if (item.size() >= 2 && item.front() == u'"' && item.back() == u'"')
        item = item.sliced(1, item.size() - 2);
    return resolveEscapes(item);
}

// The settings class addresses keys without leading, trailing or doubled slashes.
QString normalizedKey(const QString& key)
{
    // E.g. "/a//b/" becomes "a/b"; a key of slashes only becomes empty.
    return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

enum class LineResult { Read, Skip, Stop };

// One "key = value" line. Outside double quotes the first "=" splits key from value, each "," after
// it separates list items and ";" or "#" starts a comment; a backslash protects the next character.
LineResult readKeyLine(QStringView line, const QString& prefix, const IniDialect& dialect,
                       QSettings::SettingsMap& map, bool& ok)
{
    bool quoted = false;
    qsizetype equals = -1;
    qsizetype end = line.size();
    QList<qsizetype> separators;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // The backslash takes the next character out of the scan, so an escaped quote, '=', ',' or
        // ';' neither toggles quoting nor splits; a backslash as the last character clears ok, yet
        // the line is still read.
        if (c == u'\\') {
            if (i + 1 == line.size())
                ok = false;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
        } else if (c == u'=' && equals < 0) {
            equals = i;
        } else if (c == u',' && equals >= 0) {
            separators.append(i);
        } else if (c == u';' || c == u'#') {
            end = i;
            break;
        }
    }
    // With stopAtLineWithoutEquals, a line lacking '=' or a key ends the whole parse; otherwise
    // that line alone is skipped.
    const LineResult unusable = dialect.stopAtLineWithoutEquals ? LineResult::Stop : LineResult::Skip;
    if (equals < 0)
        return unusable;
    QString key = line.first(equals).trimmed().toString();
    if (dialect.escapedKeys)
        key = unescapeKey(key);
    if (key.isEmpty())
        return unusable;
    key = normalizedKey(prefix + key);
    // A key that empties only after normalizing, such as "/", is skipped even in the stopping
    // dialect.
    if (key.isEmpty())
        return LineResult::Skip;

    // end closes the last item, so n commas give n+1 items and a trailing comment is left out;
    // e.g. "a = 1, 2 ; x" gives items "1" and "2".
    separators.append(end);
    QVariantList items;
    qsizetype start = equals + 1;
    for (qsizetype separator : separators) {
        items.append(fromIniText(valueItem(line.sliced(start, separator - start))));
        start = separator + 1;
    }
    // One item is stored as itself; several become a QStringList when all are text, else a
    // QVariantList; e.g. "x = a, b" gives a string list and "x = a, @Size(1 2)" a variant list.
    if (items.size() == 1) {
        map.insert(key, items.front());
        return LineResult::Read;
    }
    bool allText = true;
    for (const QVariant& item : items)
        allText = allText && item.typeId() == QMetaType::QString;
    if (allText) {
        QStringList list;
        for (const QVariant& item : items)
            list.append(item.toString());
        map.insert(key, list);
    } else {
        map.insert(key, items);
    }
    return LineResult::Read;
}

QString sectionPrefix(QStringView line, const IniDialect& dialect, bool& ok)
{
    // A header without ']' uses the rest of the line as its name but clears ok.
    qsizetype close = line.indexOf(u']');
    if (close < 0) {
        ok = false;
        close = line.size();
    }
    const QString name = line.sliced(1, close - 1).trimmed().toString();
    // "[General]" in any case means top-level keys; "[%General]" is how WriteIni writes a real
    // section of that name, and it becomes "General/".
    if (name.compare(u"general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare(u"%general", Qt::CaseInsensitive) == 0)
        return name.mid(1) + u'/';
    return (dialect.escapedKeys ? unescapeKey(name) : name) + u'/';
}

// ---- writing -----------------------------------------------------------------------------------------

bool needsEscapeInKey(QChar c)
{
    // Control characters, space, DEL, the INI syntax characters, '%' itself and non-ASCII
    // characters GBK cannot hold are escaped, matching what unescapeKey reads back.
    const char16_t u = c.unicode();
    if (u <= 0x20 || u == 0x7f)
        return true;
    switch (u) {
    case '%':
    case '=':
    case ';':
    case '#':
    case ',':
    case '"':
    case '[':
    case ']':
    case '\\':
        return true;
    default:
        return u >= 0x80 && !IsGbkEncodable(QStringView(&c, 1));
    }
}

QString escapeKey(const QString& key, const IniDialect& dialect)
{
    // Without escapedKeys, keys go out as they are, and ParseIni in the same dialect does not
    // unescape them either.
    if (!dialect.escapedKeys)
        return key;
    QString out;
    for (QChar c : key) {
        if (!needsEscapeInKey(c))
            out.append(c);
        else if (c.unicode() < 0x100)
            out.append(u'%' + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper());
        else
            out.append(QStringLiteral("%U") +
                       QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper());
    }
    return out;
}

QString escapeValueItem(const QString& item)
{
    // Raw bytes of typed values go out as escapes, whatever the text encoding.
    const bool binary = item.startsWith(u"@ByteArray(") || item.startsWith(u"@Variant(");
    // valueItem trims edge spaces, so an item starting or ending with a space is quoted to keep
    // them.
    bool needsQuotes = !item.isEmpty() && (item.front() == u' ' || item.back() == u' ');
    bool escapeNextHexDigit = false;
    QString out;
    for (QChar c : item) {
        const char16_t u = c.unicode();
        // resolveEscapes would read a hex digit right after "\x.." or "\0" as part of that escape,
        // so the digit is escaped as well; e.g. NUL then '1' gives "\0\x31".
        if (escapeNextHexDigit && hexValue(c) >= 0) {
            out.append(QStringLiteral("\\x") + QString::number(u, 16));
            continue;
        }
        escapeNextHexDigit = false;
        switch (u) {
        case 0:
            out.append(u"\\0");
            escapeNextHexDigit = true;
            break;
        case '\t':
            out.append(u"\\t");
            break;
        case '\n':
            out.append(u"\\n");
            break;
        case '\r':
            out.append(u"\\r");
            break;
        case '"':
            out.append(u"\\\"");
            break;
        case '\\':
            out.append(u"\\\\");
            break;
        // Outside quotes these would split or end the line in readKeyLine, so the whole item is
        // quoted instead.
        case ';':
        case ',':
        case '=':
        case '#':
            needsQuotes = true;
            out.append(c);
            break;
        default:
            // In @ByteArray and @Variant items every character from 0x80 up is a raw byte from
            // fromLatin1 and is escaped so the GBK encoding cannot alter it; in text only
            // characters GBK lacks are escaped.
            if (u < 0x20 || u == 0x7f || (u >= 0x80 && (binary || !IsGbkEncodable(QStringView(&c, 1))))) {
                out.append(QStringLiteral("\\x") + QString::number(u, 16));
                escapeNextHexDigit = true;
            } else {
                out.append(c);
            }
        }
    }
    return needsQuotes ? u'"' + out + u'"' : out;
}

QString scalarText(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("@Invalid()");
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        // A second '@' keeps fromIniText from taking the string for a typed value; e.g. "@home" is
        // written "@@home".
        return text.startsWith(u'@') ? u'@' + text : text;
    }
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + u')';
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Numbers and bools go out as plain text and read back as strings, since fromIniText makes
        // typed values only from "@" forms.
        return value.toString();
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize:
        return QStringLiteral("@Size(%1 %2)").arg(value.toSize().width()).arg(value.toSize().height());
    case QMetaType::QPoint:
        return QStringLiteral("@Point(%1 %2)").arg(value.toPoint().x()).arg(value.toPoint().y());
    // Any other type is streamed whole into "@Variant(...)" with the stream version
    // decodeStreamedVariant uses; those whose type id isScalarStreamType refuses read back as the
    // text itself.
    default: {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(kVariantStreamVersion);
        stream << value;
        // A type QDataStream cannot stream leaves a bad status, and the value is written as
        // invalid.
        if (stream.status() != QDataStream::Ok)
            return QStringLiteral("@Invalid()");
        return QStringLiteral("@Variant(") + QString::fromLatin1(bytes) + u')';
    }
    }
}

QString valueText(const QVariant& value)
{
    QStringList items;
    if (value.typeId() == QMetaType::QStringList) {
        for (const QString& item : value.toStringList())
            items.append(scalarText(item));
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList())
            items.append(scalarText(item));
    } else {
        items.append(scalarText(value));
    }
    for (QString& item : items)
        item = escapeValueItem(item);
    // readKeyLine splits on the comma and valueItem trims the space after it.
    return items.join(u", ");
}

} // namespace

bool ParseIni(const QByteArray& text, QSettings::SettingsMap& map, const IniDialect& dialect)
{
    // The whole input is decoded from GBK once, then scanned as text.
    const QString decoded = FromGbk(text);
    bool ok = true;
    QString prefix;
    qsizetype start = 0;
    while (start < decoded.size()) {
        qsizetype end = start;
        // CR and LF each end a line, so a CRLF pair yields an empty line that the loop skips.
        while (end < decoded.size() && decoded[end] != u'\n' && decoded[end] != u'\r')
            ++end;
        const QStringView line = QStringView(decoded).sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (line.front() == u'[') {
            prefix = sectionPrefix(line, dialect, ok);
            continue;
        }
        // Errors that only clear ok do not stop the loop; only a Stop from the stopping dialect
        // ends it early.
        if (readKeyLine(line, prefix, dialect, map, ok) == LineResult::Stop)
            break;
    }
    return ok;
}

QByteArray WriteIni(const QSettings::SettingsMap& map, const IniDialect& dialect)
{
    // Top-level keys first, under "[General]", then one block per section in key order.
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    QList<std::pair<QString, QVariant>> topLevel;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Only the first slash splits: "a/b/c" is written under "[a]" as key "b/c".
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            topLevel.append({it.key(), it.value()});
        else
            sections[it.key().first(slash)].append({it.key().sliced(slash + 1), it.value()});
    }

    QString out;
    // A blank line separates blocks, and every line ends in CRLF.
    const auto writeBlock = [&](const QString& header, const QList<std::pair<QString, QVariant>>& keys) {
        if (!out.isEmpty())
            out.append(u"\r\n");
        out.append(u'[' + header + QStringLiteral("]\r\n"));
        for (const auto& [key, value] : keys)
            out.append(escapeKey(key, dialect) + QStringLiteral(" = ") + valueText(value) +
                       QStringLiteral("\r\n"));
    };
    if (!topLevel.isEmpty())
        writeBlock(QStringLiteral("General"), topLevel);
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        // A section really named General, in any case, is written as "[%General]" so sectionPrefix
        // does not take it for top-level keys.
        const bool general = it.key().compare(u"general", Qt::CaseInsensitive) == 0;
        writeBlock(general ? u'%' + it.key() : escapeKey(it.key(), dialect), it.value());
    }
    // Characters GBK lacks were already escaped in values, and in keys when escapedKeys is set,
    // before this single encode.
    return ToGbk(out);
}

} // namespace config
