#pragma once

#include <string>

// The simulated distance sensor's own encoder, independent of the reader's parser.
namespace twins::ods {

// One reading: the distance in millimetres as five digits with leading zeros (0 ... 99999, values
// outside are clamped), then CR LF.
std::string Reading(int millimetres);

} // namespace twins::ods
