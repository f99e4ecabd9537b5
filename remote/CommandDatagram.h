#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The control host's command datagram, as pure code over bytes. Byte 0 is the command code, a
// signed 8-bit value; only the vehicle command (7) carries more:
//
//   byte 0     command code
//   bytes 1-3  vehicle type code, three printable ASCII characters ("K33")
//   byte 4     index of the check type (signed): 0 in-use vehicle, 1 new vehicle
//   byte 5     index of the start axle (signed): 0 ... 5 for "2", "2.5", "3", "3.5", "4", "5"
//
// Bytes after those a command uses are ignored. Every other outcome is "no command" with the reason:
// an empty datagram, a code outside 3 ... 11 (0, 12, 0xFF = -1 ...), a vehicle command shorter than
// six bytes, with an index out of range or a type byte outside 0x20 ... 0x7E. Nothing is read past
// the datagram's end.
namespace remote {

enum class CommandCode : std::int8_t {
    SystemInit = 3,      // VSSystemInit
    SystemShutdown = 4,  // VSSystemSystemShutdown
    BuildBackground = 5, // VSSystemBuildBackground
    NewMeasurement = 6,  // NewMeasurement
    StartMeasure = 7,    // the vehicle of bytes 1-5, then StartMeasure
    Save = 8,            // savedata
    Back = 9,            // goback
    Next = 10,           // gonext
    Close = 11,          // ExitSystem
};

inline constexpr int kVehicleCommandSize = 6;
inline constexpr int kCheckTypes = 2;
inline constexpr int kStartAxes = 6;

// The form a vehicle command fills before measuring starts.
struct VehicleSelection
{
    std::string typeCode; // three printable ASCII characters
    int checkType = 0;    // 0 ... kCheckTypes - 1
    int startAxis = 0;    // 0 ... kStartAxes - 1

    bool operator==(const VehicleSelection&) const = default;
};

struct HostCommand
{
    CommandCode code;
    VehicleSelection vehicle; // StartMeasure only

    bool operator==(const HostCommand&) const = default;
};

enum class CommandProblem {
    None,
    Empty,
    UnknownCode,
    ShortVehicleCommand,
    TypeNotPrintable,
    CheckTypeOutOfRange,
    StartAxisOutOfRange,
};

struct CommandDecode
{
    std::optional<HostCommand> command; // empty: no command, for `problem`
    CommandProblem problem = CommandProblem::None;
};

CommandDecode DecodeCommand(std::span<const std::uint8_t> datagram);

// A short English reason for the log.
const char* ProblemText(CommandProblem problem);

} // namespace remote
