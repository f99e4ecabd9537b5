#pragma once

#include <QSettings>

// QSettings formats over config/IniFormat.h. Each is registered once per process, on first use.
namespace config {

// The command file of a control host, registered under the name "ini" (extension "ini", keys
// case-sensitive). Open it with QSettings(path, CommandFileFormat()).
QSettings::Format CommandFileFormat();

// The station's INI file "RAR4ezerIdarav.ini": GBK text, escaped key names, keys compared without
// regard to case like the private-profile reads of the same file.
QSettings::Format StationIniFormat();

} // namespace config
