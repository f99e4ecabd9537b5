/*
 * Turns one command datagram into a HostCommand or the reason it is none, checking the bytes in
 * order and stopping at the first failure. Only the StartMeasure code reads past byte 0, and only
 * after the size check, so no index leaves the span. ProblemText gives each reason its log phrase.
 */
#include "remote/CommandDatagram.h"

namespace remote {

namespace {

CommandDecode NoCommand(CommandProblem problem)
{
    return CommandDecode{std::nullopt, problem};
}

bool IsPrintableAscii(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

} // namespace

CommandDecode DecodeCommand(std::span<const std::uint8_t> datagram)
{
    if (datagram.empty())
        return NoCommand(CommandProblem::Empty);
    // Read as signed: 0xFF becomes -1 and 0x83 becomes -125, both below SystemInit.
    const int code = static_cast<std::int8_t>(datagram[0]);
    // The codes 3 ... 11 have no gaps, so every value that passes is an enumerator.
    if (code < int(CommandCode::SystemInit) || code > int(CommandCode::Close))
        return NoCommand(CommandProblem::UnknownCode);
    HostCommand command{CommandCode(code), {}};
    // A one-byte datagram is enough for these codes; trailing bytes are not read.
    if (command.code != CommandCode::StartMeasure)
        return CommandDecode{command, CommandProblem::None};

    // Checked before bytes 1-5 are touched: a five-byte vehicle command is refused.
    if (datagram.size() < size_t(kVehicleCommandSize))
        return NoCommand(CommandProblem::ShortVehicleCommand);
    // Bytes 1 ... 3, e.g. 'K' '3' '3' give typeCode "K33"; a zero byte stops the decode.
    for (size_t i = 1; i <= 3; ++i) {
        if (!IsPrintableAscii(datagram[i]))
            return NoCommand(CommandProblem::TypeNotPrintable);
        command.vehicle.typeCode.push_back(char(datagram[i]));
    }
    // Both indexes are signed bytes: 0xFF is -1, not 255.
    command.vehicle.checkType = static_cast<std::int8_t>(datagram[4]);
    command.vehicle.startAxis = static_cast<std::int8_t>(datagram[5]);
    // With two check types, a byte 4 of 2 or of 0xFF (-1) is out of range.
    if (command.vehicle.checkType < 0 || command.vehicle.checkType >= kCheckTypes)
        return NoCommand(CommandProblem::CheckTypeOutOfRange);
    if (command.vehicle.startAxis < 0 || command.vehicle.startAxis >= kStartAxes)
        return NoCommand(CommandProblem::StartAxisOutOfRange);
    return CommandDecode{command, CommandProblem::None};
}

const char* ProblemText(CommandProblem problem)
{
    switch (problem) {
    case CommandProblem::None:
        return "none";
    case CommandProblem::Empty:
        return "empty datagram";
    case CommandProblem::UnknownCode:
        return "unknown command code";
    case CommandProblem::ShortVehicleCommand:
        return "vehicle command shorter than six bytes";
    case CommandProblem::TypeNotPrintable:
        return "vehicle type not printable ASCII";
    case CommandProblem::CheckTypeOutOfRange:
        return "check type index out of range";
    case CommandProblem::StartAxisOutOfRange:
        return "start axle index out of range";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return "?";
}

} // namespace remote
