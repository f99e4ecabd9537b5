#pragma once

#include <string>
#include <string_view>

namespace twins {

// Faults the twin can put into its stream. A count N means "every Nth telegram"; 0 switches the
// fault off. The "next" faults hit the next telegram once and then clear themselves.
struct Rod4Faults
{
    int garbageEvery =
        0;              // a few stray bytes after the telegram (never a frame start, so no telegram is lost)
    bool split = false; // every telegram goes out in two writes a few milliseconds apart
    int dropEvery = 0;  // TCP: the connection is closed halfway through the telegram
    int stallEvery = 0; // the stream stops halfway through the telegram for stallMs
    int stallMs = 2000;
    bool dropNext = false;
    bool stallNext = false;
    // Every telegram replaced by a well-framed one that carries no scan (the scanner still counts
    // its scans): a link that talks but measures nothing.
    bool junk = false;
};

// Adds one fault given as text to `faults`:
//   garbage[:N]          stray bytes after every (Nth) telegram
//   split                every telegram in two writes
//   drop[:N]             the connection closed halfway through every Nth telegram; without N (or
//                        with "once") only through the next one
//   stall[:N[:MS]]       the stream stopped halfway through every Nth telegram for MS (2000) ms;
//                        without N (or with "once") only the next one; the scans taken meanwhile
//                        follow when it goes on
//   junk                 framed telegrams that carry no scan instead of the scans
//   none                 no fault at all
// False (and `faults` unchanged) for anything else.
bool ParseRod4Fault(std::string_view text, Rod4Faults& faults);

// The faults in the same words, blank-separated; "none" when there is none.
std::string Rod4FaultsText(const Rod4Faults& faults);

} // namespace twins
