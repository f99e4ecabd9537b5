#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What a lane control host writes and reads, written for the host twin from the wire formats, not
// from the station's codecs: command datagrams (the code in byte 0; the vehicle command adds three
// type characters and two signed index bytes), the 82-byte status datagram (state, status code,
// 20-byte GBK serial, thirteen little-endian int32 values, eight reserved bytes), the command file
// (GBK INI text, group "检测信息") and the result file (GBK "key=value" lines after "[结果]").
namespace twins::host {

// The commands by the host's names: init 3, shutdown 4, background 5, new 6, measure 7, save 8,
// back 9, next 10, close 11. Nothing for other names.
std::optional<int> CommandCodeNamed(std::string_view name);
std::string CommandDatagram(int code);
// Any bytes may be asked for: the twin also sends what a faulty host would.
std::string VehicleDatagram(std::string_view typeCode, int checkType, int startAxis);

inline constexpr int kStatusSize = 82;
inline constexpr int kStatusValues = 13;
// The values' names in datagram order, as the twin prints them.
inline constexpr std::array<const char*, kStatusValues> kStatusValueNames = {
    "length",    "width", "height", "leftBoard", "rightBoard", "boxWidth", "boxHeight",
    "boxLength", "mass",  "axle1",  "axle2",     "axle3",      "axle4"};

struct Status
{
    int state = 0;
    int code = 0;
    QString serial;
    std::array<std::int32_t, kStatusValues> values{};

    bool operator==(const Status&) const = default;
};

// Nothing unless the datagram is exactly 82 bytes long. The serial ends at its first zero byte
// (20 bytes without one are taken whole).
std::optional<Status> DecodeStatus(std::span<const std::uint8_t> datagram);
QJsonObject StatusJson(const Status& status);

// The status field a condition names ("state", "code", "serial" or a value name), -1 for none;
// FieldNumber gives state, code and the values (serial: none).
int StatusFieldIndex(std::string_view name);
inline constexpr int kStateField = 0;
inline constexpr int kCodeField = 1;
inline constexpr int kSerialField = 2;
std::optional<long long> FieldNumber(const Status& status, int field);

// The command file's keys in the order the station reads them, with the host twin's short names.
struct CommandFileKey
{
    const char* name; // serial, newVehicle, plate ...
    const char* key;  // 检验流水号, 是否新车, 车牌号码 ...
};
std::span<const CommandFileKey> CommandFileKeys();
// The station's key for a short name or a key given as it is; nothing for an unknown ASCII name.
std::optional<QString> CommandFileKeyFor(const QString& name);

using CommandFileEntries = std::vector<std::pair<QString, QString>>;
// GBK text: "[检测信息]" and one "key=value" line per entry, CR LF after every line. A value with
// list separators, comment characters, quotes, backslashes, control characters, surrounding blanks
// or a leading "@" is written in double quotes with C escapes, so that it reads back as it was.
QByteArray CommandFileText(const CommandFileEntries& entries);

struct ResultFile
{
    QStringList lines;    // without line ends
    QJsonObject values;   // key -> value of every "key=value" line
    QStringList problems; // departures from the format the host relies on
};
// Decodes GBK text split at CR LF; reports LF without CR, a line end after the last line, a missing
// "[结果]" header and lines without "=".
ResultFile ReadResultFile(const QByteArray& bytes);

// "07 4b 33 33 01 00".
std::string Hex(std::span<const std::uint8_t> bytes);
std::string Hex(std::string_view bytes);

} // namespace twins::host
