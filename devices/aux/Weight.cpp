/*
 * Frames weight telegrams out of the serial stream, keeping only an incomplete tail between reads.
 * Also reads the kerb mass from the first line of a file.
 */
#include "devices/aux/Weight.h"

#include <QFile>
#include <QFileInfo>

namespace aux {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Far longer than a weight: a file that is no weight file is not read whole.
constexpr qint64 kMaxLine = 256;

} // namespace

std::optional<int> WeightFramer::Take(QByteArrayView bytes)
{
    // Example: after "xx", STX, "+001520", STX, "+0", the two leading bytes are dropped and 1520
    // is taken. The last three bytes stay buffered because fewer than eight remain.
    buffer_.append(bytes.data(), size_t(bytes.size()));
    std::optional<int> weight;
    size_t at = 0;
    for (;;) {
        const size_t start = buffer_.find(char(kWeightStart), at);
        if (start == std::string::npos) {
            dropped_ += (long long)(buffer_.size() - at);
            at = buffer_.size();
            break;
        }
        dropped_ += (long long)(start - at);
        at = start;
        if (buffer_.size() - start < size_t(kWeightTelegramSize))
            break;
        bool valid = buffer_[start + 1] == '+';
        int value = 0;
        for (size_t i = start + 2; valid && i < start + kWeightTelegramSize; ++i) {
            valid = IsDigit(buffer_[i]);
            value = value * 10 + (buffer_[i] - '0');
        }
        if (valid) {
            weight = value;
            ++telegrams_;
            at = start + kWeightTelegramSize;
        } else {
            // Only the start byte is dropped, so a real start among the rejected bytes is still
            // found by the next search.
            ++dropped_;
            at = start + 1;
        }
    }
    buffer_.erase(0, at);
    return weight;
}

std::optional<QString> ParseWeightLine(QByteArrayView line)
{
    const QByteArrayView value = line.trimmed();
    // For example, " 1520\r\n" gives "1520", while seven digits fail.
    if (value.isEmpty() || value.size() > 6)
        return std::nullopt;
    for (const char c : value)
        if (!IsDigit(c))
            return std::nullopt;
    return QString::fromLatin1(value);
}

WeightFileResult ReadWeightFile(const QString& path)
{
    WeightFileResult result;
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        result.error = QStringLiteral("整备质量数据文件不存在！");
        return result;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray line = file.readLine(kMaxLine);
        result.weight = ParseWeightLine(line);
    }
    // Also reached when the file cannot be opened, so both failures give the same text.
    if (!result.weight)
        result.error = QStringLiteral("无法读取整备质量数据！");
    return result;
}

} // namespace aux
