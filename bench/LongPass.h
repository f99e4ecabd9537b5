#pragma once

// A recorded 20 m semi-trailer pass (about 450 profiles of 235 beams per side), made once per
// process in a temporary folder, and an engine set up to evaluate it quietly: no waits, no images.
#include "engine/Kestran.h"

#include <QString>

namespace bench {

// The pass's prefix path ("…$"); the program exits when it cannot be recorded.
const QString& LongPassPrefix();

void QuietEngine(engine::Kestran& kestran);

} // namespace bench
