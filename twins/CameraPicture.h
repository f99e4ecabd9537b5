#pragma once

#include <optional>
#include <string>
#include <string_view>

// The simulated cameras' snapshots: small baseline JPEG pictures whose comment (COM segment) tells
// which camera took them and when, on the shared clock: "kestran-camera camera=<n> clock=<seconds>".
namespace twins::camera {

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 240;

std::string SnapshotComment(int camera, double clock);
// The picture of camera `camera` at `clock` (sys::Now seconds); empty when libjpeg fails.
std::string SnapshotJpeg(int camera, double clock);

} // namespace twins::camera
