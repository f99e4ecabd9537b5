#pragma once

#include "twins/HostEncoding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The steps a host twin runs, one per line (a script file, or typed on standard input):
//
//   init | shutdown | background | new | save | back | next | close    the command of that name
//   measure TYPE [CHECK [AXLE]]      the vehicle command: TYPE three printable ASCII characters, CHECK
//                                    and AXLE the index bytes (-128 ... 127, default 0)
//   raw [HEX...]                     any datagram, e.g. "raw 07 4b 33" (none: an empty one)
//   cmdfile {JSON}                   write the command file: short names (serial, plate, kind, length
//                                    ...) or the station's own keys, with text or number values
//   cmdfile none                     remove the command file
//   await COND... [within S]         the next status datagram for which every COND holds: FIELD OP VALUE
//                                    with FIELD state, code, serial or a value name (length ... axle4),
//                                    OP one of = != < <= > >= (serial: = and != only); S default 60
//   await result [within S]          a result file not yet awaited, written since the last cmdfile
//   sleep S                          wait S seconds
//   lane LINE                        one command line to lanesim serve's control socket; its reply
//                                    must not start with "error"
//   quit                             end the twin
//
// Blank lines and lines starting with "#" are no steps.
namespace twins::host {

enum class StepKind { Datagram, CommandFile, RemoveCommandFile, AwaitStatus, AwaitResult, Sleep, Lane, Quit };

enum class Compare { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

struct Condition
{
    int field = 0; // StatusFieldIndex
    Compare compare = Compare::Equal;
    QString text;         // serial
    long long number = 0; // the other fields

    bool HoldsFor(const Status& status) const;
};

struct Step
{
    StepKind kind = StepKind::Quit;
    std::string text;           // the line as written, trimmed
    std::string datagram;       // Datagram
    int code = -1;              // Datagram: the code byte's value when named, -1 for raw
    CommandFileEntries entries; // CommandFile
    std::vector<Condition> conditions;
    double seconds = 0;   // Sleep; the limit of the awaits
    std::string laneLine; // Lane
};

inline constexpr double kDefaultAwaitS = 60;

// One step, or nothing: with an empty `error` for a blank or comment line, else with the reason.
std::optional<Step> ParseStep(std::string_view line, std::string& error);

} // namespace twins::host
