#pragma once

#include <QString>

namespace config {

// The station's INI file, "RAR4ezerIdarav.ini" in the working directory unless a tool or test
// points elsewhere. Both access paths (settings class and private-profile reads) use it.
QString IniPath();
void SetIniPath(const QString& path);

} // namespace config
