#pragma once

#include "pass/ScanProfile.h"
#include "render/OffscreenRenderer.h"

namespace engine {

// What a result picture shows: the side view (from the left of the lane, or from the right when the
// length is negative) or the top view of every point of both sides over a grid on the road, the
// vehicle centred along the lane on the first and last left distance (0 without left profiles).
// The side view stays blank unless the left side holds more than five profiles.
render::RenderScene ResultImageScene(bool sideView, float length, float height, const ProfileList& left,
                                     const ProfileList& right);

} // namespace engine
