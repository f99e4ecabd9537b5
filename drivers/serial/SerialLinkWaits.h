#pragma once

#include "pass/ReconnectBackoff.h"

namespace serial {

// How long a serial device that sends all the time may send nothing before its port counts as lost
// (a pulled cable closes nothing), and how a lost port is opened again: after reconnectFirstMs, the
// wait doubling after each failed attempt up to reconnectLongestMs.
struct SerialLinkWaits
{
    int silenceMs = 3000;
    int reconnectFirstMs = engine::ReconnectBackoff::kFirstMs;
    int reconnectLongestMs = engine::ReconnectBackoff::kLongestMs;
};

} // namespace serial
