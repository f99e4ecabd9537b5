#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The weighing device and the weight file.
//
// The device sends its reading over and over as a telegram:
//
//   byte 0     0x02 (STX)
//   byte 1     '+' (a reading with any other sign carries no weight for the station)
//   bytes 2-7  six ASCII digits, the weight in kg
//   ...        whatever the device adds (the station reads no further)
//
// Reads of the port cut the stream anywhere, so telegrams are framed from what has arrived.
namespace aux {

inline constexpr std::uint8_t kWeightStart = 0x02;
inline constexpr int kWeightTelegramSize = 8;

class WeightFramer
{
public:
    // Adds the bytes of one read; the newest weight completed by them, if any. Bytes before a
    // telegram start, and a start not followed by '+' and six digits, are dropped.
    std::optional<int> Take(QByteArrayView bytes);
    // Bytes kept for a telegram not yet complete (fewer than a telegram's length).
    qsizetype Buffered() const { return buffer_.size(); }
    long long telegrams() const { return telegrams_; }
    long long droppedBytes() const { return dropped_; }

private:
    std::string buffer_;
    long long telegrams_ = 0;
    long long dropped_ = 0;
};

// The weight file's first line as the kerb mass: 1 to 6 digits (blanks around them allowed).
struct WeightFileResult
{
    std::optional<QString> weight;
    QString error; // "整备质量数据文件不存在！" or "无法读取整备质量数据！" when there is no weight
};
WeightFileResult ReadWeightFile(const QString& path);
// The checks on the first line alone.
std::optional<QString> ParseWeightLine(QByteArrayView line);

} // namespace aux
