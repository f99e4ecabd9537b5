#pragma once

#include "render/OffscreenRenderer.h"

#include <string>

namespace render {

// Writes the picture as a baseline JPEG of three components (YCbCr from RGB) at quality 100, rows
// from the top down. `path` is in the file system's encoding. False when the file cannot be
// created or written; a partly written file is removed.
bool SaveBitmapAsJpeg(const RgbPicture& bitmap, const std::string& path);

} // namespace render
