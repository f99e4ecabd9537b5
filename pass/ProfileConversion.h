#pragma once

#include "pass/ScanProfile.h"

#include <vector>

namespace engine {

// The mounting geometry of the side scanner that recorded a line, as its file header gives it.
struct SideGeometry
{
    bool isLeft = true;
    int startBeam = 265;
    int endBeam = 500;
    int offset = 0;
    int height = 0;
    int rotation = 0;
    std::vector<int> background; // one range per beam of the window

    int beamCount() const { return endBeam - startBeam; }
    // The window, shifted by the rotation, must stay inside the beam-angle tables.
    bool windowValid() const;
};

// Reusable working list, so that converting a pass allocates nothing per beam.
using BeamWorkspace = std::vector<BeamSample>;

// The two clean-up stages of the conversion, over the valid flags of beams 0 .. n - 1:
// runs of fewer than six valid beams (beam gaps under 15) are dropped, walking down to beam 16, except
// the last run of the walk; then beams whose mean distance to their next three valid neighbours exceeds
// twice the mean of all are dropped (n > 3 only).
void RemoveShortRuns(BeamWorkspace& beams, int n);
void RemoveStrayPoints(BeamWorkspace& beams, int n);

// Turns the ranges of one recorded line (beams start .. start + count - 1 of the window) into the
// profile's filtered lane points, edge, top and meanY. Ranges beyond the window are ignored.
void ConvertProfile(const int* ranges, int count, const SideGeometry& geometry, ScanProfile& profile,
                    BeamWorkspace& workspace);

} // namespace engine
