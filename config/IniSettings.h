#pragma once

#include "config/Keys.h"

#include <QString>
#include <QVariant>

// The settings-class access path to the INI file ("group/key"). Every call opens the file, reads or
// writes one key and closes it again: nothing is cached, so a change reaches a component when it
// next reads the key.
namespace config {

QString SettingText(const TextKey& key);
void WriteSetting(const char* section, const char* name, const QVariant& value);

} // namespace config
