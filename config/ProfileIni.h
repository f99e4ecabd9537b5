#pragma once

#include "config/Keys.h"

#include <QString>

// Reads of the INI file with the rules of the operating system's private-profile functions, which
// several components use instead of the settings class: section and key names compare without regard
// to case, string values are cut to a 30-byte buffer, integer reads fall back to the reader's default
// when the key is missing or its value is not a number. The file is opened and parsed on every read.
namespace config {

int ProfileInt(const IntKey& key);
QString ProfileString(const TextKey& key);

// The same rules over an explicit file; used by the two functions above and by tests.
int ProfileIntFrom(const QString& iniPath, const char* section, const char* name, int defaultValue);
QString ProfileStringFrom(const QString& iniPath, const char* section, const char* name,
                          const QString& defaultValue);

} // namespace config
