#pragma once

#include <QString>

namespace config {

// The station's INI file, "RAR4ezerIdarav.ini" in the working directory unless a tool or test
// points elsewhere. Both access paths (settings class and private-profile reads) use it.
QString IniPath();
void SetIniPath(const QString& path);

// The per-user native store: QSettings(kOrganisation, kApplication), all keys in the group "V1.0".
// On Linux it is the file "~/.config/KestranLane/Kestran.conf" ($XDG_CONFIG_HOME when set).
inline constexpr char kOrganisation[] = "KestranLane";
inline constexpr char kApplication[] = "Kestran";
QString NativeStorePath();

} // namespace config
