#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// Writers of the recorded-pass files: "0.rec"/"1.rec" (side scanners), "F.rec" (front scanner) and
// "Pin.rec" (light curtain). Plain ASCII, one TAB after every data field, CR LF line ends.
namespace engine {

inline constexpr const char* kLineEnd = "\r\n";

// "Datas//<mode>//RYYYYMMDD_hhmmss$" for the local date and time of the rising edge.
QString MakeRecordPrefix(int mode, const QDateTime& localTime);
// The prefix of a new pass: MakeRecordPrefix's, or when a file of a pass of that name is there (two
// passes in one second, a clock set back) the same with "_2", "_3", ... before the "$". `exists`
// tells whether a file is there.
QString NewRecordPrefix(int mode, const QDateTime& localTime,
                        const std::function<bool(const QString&)>& exists);

// The file a side scanner writes: "1.rec" for the left one, "0.rec" for the right one.
const char* SideFileSuffix(bool isLeft);

// Times are written with millisecond resolution in fixed notation: the counter runs for weeks and
// six significant digits would quantise the speed samples (or switch to exponent form).
void AppendTime(std::string& out, double seconds);
void AppendInt(std::string& out, long long value);

// Header: side, start, end, offset, height, rotation (no TAB after the last field).
std::string SideHeaderLine(bool isLeft, int startBeam, int endBeam, int offset, int height, int rotation);
// Background: one value per beam, each followed by a TAB.
std::string BackgroundLine(const int* values, int count);
// Scan line: side, time, distance, then every range of the window, each field followed by a TAB.
void AppendSideScanLine(std::string& out, bool isLeft, double time, int distance, const std::uint16_t* ranges,
                        int count);

std::string FrontHeaderLine(int startBeam, int endBeam, int frontHeight);
void AppendFrontScanLine(std::string& out, double time, int distance, const std::uint16_t* ranges, int count);

// Light-curtain beam string: eight characters per byte, most significant bit first, '1' for a set bit.
void AppendBeamString(std::string& out, const std::uint8_t* bytes, int count);
// Light-curtain line: time, distance and the beam string (eight characters per byte, most significant
// bit first; the last field has no TAB).
void AppendPinLine(std::string& out, double time, int distance, const std::uint8_t* bytes, int count);

} // namespace engine
