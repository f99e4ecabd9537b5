#include "config/ProfileIni.h"

#include "config/Gbk.h"
#include "config/StationPaths.h"

#include <QFile>
#include <algorithm>
#include <optional>

namespace config {
namespace {

constexpr int kStringBufferBytes = 30;

// Keys written through the settings class carry its %XX escapes (a trailing blank is "%20"); both
// access paths must address the same key, so the escapes are undone before comparing.
QByteArray unescapeKey(const QByteArray& key)
{
    QByteArray out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key[i] == '%' && i + 2 < key.size()) {
            bool ok = false;
            const int value = key.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 2;
                continue;
            }
        }
        out.append(key[i]);
    }
    return out;
}

// The buffer keeps 29 bytes and the terminating zero. A GBK character is never split: its lead byte
// would decode to a replacement character.
QByteArray cutToBuffer(const QByteArray& value)
{
    const qsizetype limit = kStringBufferBytes - 1;
    if (value.size() <= limit)
        return value;
    qsizetype end = 0;
    while (end < limit) {
        const qsizetype step = uchar(value[end]) >= 0x81 ? 2 : 1;
        if (end + step > limit)
            break;
        end += step;
    }
    return value.left(end);
}

std::optional<QByteArray> findValue(const QString& iniPath, const char* section, const char* name)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray wantedSection(section);
    const QByteArray wantedKey(name);
    bool inSection = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            const QByteArray name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = qstricmp(unescapeKey(name).constData(), wantedSection.constData()) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (qstricmp(unescapeKey(line.left(eq).trimmed()).constData(), wantedKey.constData()) != 0)
            continue;
        QByteArray value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

int ProfileIntFrom(const QString& iniPath, const char* section, const char* name, int defaultValue)
{
    const std::optional<QByteArray> value = findValue(iniPath, section, name);
    if (!value)
        return defaultValue;
    // A leading decimal number is the value; text without one falls back to the default.
    qsizetype i = 0;
    bool negative = false;
    if (i < value->size() && ((*value)[i] == '-' || (*value)[i] == '+'))
        negative = (*value)[i++] == '-';
    long long result = 0;
    const qsizetype firstDigit = i;
    while (i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9') {
        result = result * 10 + ((*value)[i] - '0');
        result = std::min(result, 0x80000000LL); // saturate; the value is then cut to 32 bits
        ++i;
    }
    if (i == firstDigit)
        return defaultValue;
    return int(negative ? -result : std::min(result, 0x7fffffffLL));
}

QString ProfileStringFrom(const QString& iniPath, const char* section, const char* name,
                          const QString& defaultValue)
{
    const std::optional<QByteArray> value = findValue(iniPath, section, name);
    if (!value)
        return defaultValue;
    return FromGbk(cutToBuffer(*value));
}

int ProfileInt(const IntKey& key)
{
    Q_ASSERT(key.id.store == Store::Ini);
    return ProfileIntFrom(IniPath(), key.id.section, key.id.name, key.defaultValue);
}

QString ProfileString(const TextKey& key)
{
    Q_ASSERT(key.id.store == Store::Ini);
    return ProfileStringFrom(IniPath(), key.id.section, key.id.name, QString::fromUtf8(key.defaultValue));
}

} // namespace config
