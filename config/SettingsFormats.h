#pragma once

#include <QSettings>

// QSettings formats over config/IniFormat.h. Each is registered once per process, on first use. A
// malformed file gives the keys read before the fault (and a warning), not an empty settings object.
namespace config {

// The command file of a control host, registered under the name "ini" (extension "ini", keys
// case-sensitive). Open it with QSettings(path, CommandFileFormat()).
QSettings::Format CommandFileFormat();

// The station's INI file "RAR4ezerIdarav.ini": GBK text, escaped key names. Keys are case-sensitive
// here (the settings class supports nothing else on this platform); the private-profile reads of the
// same file compare them without regard to case.
QSettings::Format StationIniFormat();

} // namespace config
