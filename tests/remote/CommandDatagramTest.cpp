// The command datagram decoder on datagrams written by hand: every code, the vehicle command's form
// and each way a datagram is no command.
#include "remote/CommandDatagram.h"

#include <gtest/gtest.h>

#include <vector>

using namespace remote;

namespace {

// One row of the decoder table. name labels the test and its output, and bytes is the whole
// datagram. command is the expected result or nullopt, and problem is the expected reason.
struct DecodeCase
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<HostCommand> command;
    CommandProblem problem;
};

// gtest prints a parameter through PrintTo; printing only the name keeps failure output short
// instead of dumping the bytes.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// A command without a vehicle: the selection is value-initialised.
HostCommand Plain(CommandCode code)
{
    return HostCommand{code, {}};
}

// StartMeasure is the one code that carries a selection: the type code, the check type and the
// start axle.
HostCommand Vehicle(const char* type, int check, int axis)
{
    return HostCommand{CommandCode::StartMeasure, {type, check, axis}};
}

class Decode : public ::testing::TestWithParam<DecodeCase>
{
};

// Both fields are compared, so a good decode must report None and a refusal must carry no command.
// ProblemText spells out a wrong problem.
TEST_P(Decode, GivesTheCommandOrTheReason)
{
    const DecodeCase& c = GetParam();
    const CommandDecode d = DecodeCommand(c.bytes);
    EXPECT_EQ(d.command, c.command);
    EXPECT_EQ(d.problem, c.problem) << ProblemText(d.problem);
}

// Plain codes are 3 to 6 and 8 to 11, and code 7 is the vehicle command. For code 7, bytes 1 to 3
// are type characters, byte 4 is a check type of 0 or 1, and byte 5 is a start axle from 0 to 5.
// So {0x07,'K','3','3',0x01,0x00} gives K33, check 1, axle 0. The lambda names each instance after
// its case, so every name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, Decode,
    ::testing::Values(
        DecodeCase{"Init", {0x03}, Plain(CommandCode::SystemInit), CommandProblem::None},
        DecodeCase{"Shutdown", {0x04}, Plain(CommandCode::SystemShutdown), CommandProblem::None},
        DecodeCase{"Background", {0x05}, Plain(CommandCode::BuildBackground), CommandProblem::None},
        DecodeCase{"New", {0x06}, Plain(CommandCode::NewMeasurement), CommandProblem::None},
        DecodeCase{"Save", {0x08}, Plain(CommandCode::Save), CommandProblem::None},
        DecodeCase{"Back", {0x09}, Plain(CommandCode::Back), CommandProblem::None},
        DecodeCase{"Next", {0x0A}, Plain(CommandCode::Next), CommandProblem::None},
        DecodeCase{"Close", {0x0B}, Plain(CommandCode::Close), CommandProblem::None},
        // Other bytes of a plain command are not looked at.
        DecodeCase{
            "InitWithExtraBytes", {0x03, 0xFF, 0x00}, Plain(CommandCode::SystemInit), CommandProblem::None},
        DecodeCase{"Empty", {}, std::nullopt, CommandProblem::Empty},
        DecodeCase{"CodeZero", {0x00}, std::nullopt, CommandProblem::UnknownCode},
        DecodeCase{"CodeTwo", {0x02}, std::nullopt, CommandProblem::UnknownCode},
        DecodeCase{"CodeTwelve", {0x0C}, std::nullopt, CommandProblem::UnknownCode},
        // The code is a signed byte: 0xFF is -1 and 0x83 is -125, not 131.
        DecodeCase{"CodeFF", {0xFF}, std::nullopt, CommandProblem::UnknownCode},
        DecodeCase{"Code83", {0x83}, std::nullopt, CommandProblem::UnknownCode},
        DecodeCase{"VehicleK33NewVehicleFirstAxle",
                   {0x07, 0x4B, 0x33, 0x33, 0x01, 0x00},
                   Vehicle("K33", 1, 0),
                   CommandProblem::None},
        DecodeCase{"VehicleLastIndexes",
                   {0x07, 'B', '1', 'A', 0x00, 0x05},
                   Vehicle("B1A", 0, 5),
                   CommandProblem::None},
        DecodeCase{"VehicleBlankInType",
                   {0x07, 'X', ' ', '9', 0x00, 0x00},
                   Vehicle("X 9", 0, 0),
                   CommandProblem::None},
        DecodeCase{"VehicleWithExtraBytes",
                   {0x07, 'H', '1', '1', 0x00, 0x02, 0x99, 0x98},
                   Vehicle("H11", 0, 2),
                   CommandProblem::None},
        DecodeCase{"VehicleCodeOnly", {0x07}, std::nullopt, CommandProblem::ShortVehicleCommand},
        DecodeCase{"VehicleWithoutIndexes",
                   {0x07, 'K', '3', '3'},
                   std::nullopt,
                   CommandProblem::ShortVehicleCommand},
        DecodeCase{"VehicleWithoutAxle",
                   {0x07, 'K', '3', '3', 0x01},
                   std::nullopt,
                   CommandProblem::ShortVehicleCommand},
        DecodeCase{"VehicleTypeWithZeroByte",
                   {0x07, 'K', 0x00, '3', 0x00, 0x00},
                   std::nullopt,
                   CommandProblem::TypeNotPrintable},
        DecodeCase{"VehicleTypeWithDelete",
                   {0x07, 'K', '3', 0x7F, 0x00, 0x00},
                   std::nullopt,
                   CommandProblem::TypeNotPrintable},
        // A GBK lead byte is not a type character.
        DecodeCase{"VehicleTypeWithHighByte",
                   {0x07, 0xBE, 0xA9, 'A', 0x00, 0x00},
                   std::nullopt,
                   CommandProblem::TypeNotPrintable},
        DecodeCase{"VehicleCheckTypeTwo",
                   {0x07, 'K', '3', '3', 0x02, 0x00},
                   std::nullopt,
                   CommandProblem::CheckTypeOutOfRange},
        DecodeCase{"VehicleCheckTypeMinusOne",
                   {0x07, 'K', '3', '3', 0xFF, 0x00},
                   std::nullopt,
                   CommandProblem::CheckTypeOutOfRange},
        DecodeCase{"VehicleAxleSix",
                   {0x07, 'K', '3', '3', 0x00, 0x06},
                   std::nullopt,
                   CommandProblem::StartAxisOutOfRange},
        DecodeCase{"VehicleAxleMinusOne",
                   {0x07, 'K', '3', '3', 0x00, 0xFF},
                   std::nullopt,
                   CommandProblem::StartAxisOutOfRange}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Decode, NeverReadsPastAShortVehicleCommand)
{
    // Every prefix of a good vehicle command, in a buffer of exactly its size (the sanitizer build
    // catches a read beyond it).
    const std::vector<std::uint8_t> full = {0x07, 'K', '3', '3', 0x01, 0x00};
    // n runs from 1 to 5: from the bare code up to code, type and check type without the axle.
    // Each of these must give no command, and zero bytes is left to the Empty case.
    for (size_t n = 1; n < full.size(); ++n) {
        // The copy holds exactly n bytes, so index n already lies outside its storage.
        const std::vector<std::uint8_t> prefix(full.begin(), full.begin() + std::ptrdiff_t(n));
        EXPECT_FALSE(DecodeCommand(prefix).command) << n << " bytes";
    }
}

} // namespace
