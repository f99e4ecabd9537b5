#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The status datagram the station sends the control host every 100 ms, as pure code over values.
// 82 bytes, integers little-endian:
//
//   offset  size  content
//    0       1    engine system state (1 ... 9)
//    1       1    workflow status code (hostStatusCode), low byte
//    2      20    serial number in GBK, at most 19 bytes, then zeros
//   22       4    measured length          (le_length_m)
//   26       4    measured width           (le_width_m)
//   30       4    measured height          (le_height_m)
//   34       4    left side board          (le_LeftFender_m)
//   38       4    right side board         (le_RightFender_m)
//   42       4    cargo-box width          (le_CargoboxWidth_m)
//   46       4    cargo-box height         (le_CargoboxHeight_m)
//   50       4    cargo-box length         (le_CargoboxLength_m)
//   54       4    kerb mass, kg            (le_TotalWeight_m)
//   58       4    axle distance 1-2        (le_AxisDis1_m)
//   62       4    axle distance 2-3        (le_AxisDis2_m)
//   66       4    axle distance 3-4        (le_AxisDis3_m)
//   70       4    axle distance 4-5        (le_AxisDis4_m)
//   74       8    reserved, zero
//
// The values are signed 32-bit integers read from the window's field texts as decimal integers
// (surrounding blanks allowed); an empty or non-integer text, or one beyond 32 bits, gives 0.
namespace remote {

inline constexpr int kStatusSize = 82;
inline constexpr int kSerialOffset = 2;
inline constexpr int kSerialField = 20;
inline constexpr int kSerialMaxBytes = kSerialField - 1;
inline constexpr int kValuesOffset = 22;
inline constexpr int kValueCount = 13;
inline constexpr int kReservedOffset = 74;

using StatusDatagram = std::array<std::uint8_t, kStatusSize>;

// What the window shows, as it shows it.
struct StatusFields
{
    int systemState = 1;
    int hostStatusCode = 1;
    QString serialNumber;
    // The measured fields in datagram order, each the text of its field.
    QString length, width, height;
    QString leftFender, rightFender;
    QString cargoboxWidth, cargoboxHeight, cargoboxLength;
    QString kerbMass;
    QString axisDis1, axisDis2, axisDis3, axisDis4;
};

// The serial number is cut to the last whole GBK character within 19 bytes, so that the host never
// reads half a character (plain ASCII serials are cut to exactly 19 bytes).
StatusDatagram EncodeStatus(const StatusFields& fields);

} // namespace remote
