#pragma once

namespace scanners {

// The scanners' fixed waits. In the station they give the scanner time to take each command and the
// window time to react; tests run without them. linkPollMs is no fixed wait but the longest an
// acquisition thread sleeps on a silent link before it looks at its run flag again; linkSilenceMs is
// how long a scanner that streams all the time may send no scan before its link counts as lost (a
// pulled cable closes nothing, and a side that never ends its passage would hold the lane). A lost
// link is opened again after reconnectFirstMs, the wait doubling after each failed attempt up to
// reconnectLongestMs.
struct ScannerWaits
{
    int sideAfterStopMs = 50;            // after "M-" at the side thread's start
    int frontAfterStopMs = 200;          // after "M-" at the front thread's start
    int afterSegmentMs = 200;            // after each "DS n"
    int afterConfigureMs = 200;          // after "CS ..."
    int afterBackgroundOkMs = 500;       // after a background built from live scans
    int afterGeometryBackgroundMs = 200; // after a background computed from the lane geometry
    int perScanMs = 1;                   // each scan in the waiting, stopped and measuring states
    int beforeDisconnectMs = 200;        // after the final "M-"
    int linkPollMs = 100;
    int linkSilenceMs = 3000;
    int reconnectFirstMs = 1000;
    int reconnectLongestMs = 10000;

    // No fixed waits; the threads still sleep on their links, never spin.
    static ScannerWaits None()
    {
        ScannerWaits w{0, 0, 0, 0, 0, 0, 0, 0, 20, 3000, 1000, 10000};
        return w;
    }
};

} // namespace scanners
