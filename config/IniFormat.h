#pragma once

#include <QByteArray>
#include <QSettings>

// The settings class's INI text, as the station reads and writes it: GBK text, "[section]" lines,
// "key = value" lines, double quotes, C escapes, comma-separated lists, ";" and "#" comments and the
// settings class's "@" notation for typed values. Pure functions over bytes; QSettings formats built
// on them are in config/SettingsFormats.h.
namespace config {

struct IniDialect
{
    // Keys and section names carry "%XX"/"%UXXXX" escapes, so that a key may end in a blank.
    bool escapedKeys;
    // A line without "=" (or with an empty key) ends the reading instead of being skipped.
    bool stopAtLineWithoutEquals;
};

// The command file a control host drops into the command folder.
inline constexpr IniDialect kCommandFileDialect{false, true};
// The station's own INI file "RAR4ezerIdarav.ini", shared with the private-profile reads.
inline constexpr IniDialect kStationIniDialect{true, false};

// Reads GBK text into map ("section/key" → value; keys before any section, or under "[General]", are
// top-level). Returns false when the text is malformed (a section line without "]", a backslash at the
// very end of a line); the keys read up to then stay in map either way.
bool ParseIni(const QByteArray& text, QSettings::SettingsMap& map, const IniDialect& dialect);

// GBK text with CR LF line ends; ParseIni reads it back to the same map.
QByteArray WriteIni(const QSettings::SettingsMap& map, const IniDialect& dialect);

} // namespace config
