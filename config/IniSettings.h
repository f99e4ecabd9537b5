#pragma once

#include "config/Keys.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

// The settings-class access path to both stores: the INI file ("section/key") and the native store
// ("V1.0/key"), chosen by the key. Every call opens the store, reads or writes one key and closes it
// again: nothing is cached, so a change reaches a component when it next reads the key. A key that
// is absent reads as the reader's default and is never written back by a read.
//
// Values are converted the settings class's way: a text that is no number reads as 0 from an integer
// key (only the private-profile reads fall back to the default, config/ProfileIni.h).
namespace config {

QString SettingText(const TextKey& key);
int SettingInt(const IntKey& key);
float SettingFloat(const FloatKey& key);
bool SettingBool(const BoolKey& key);
QDate SettingDate(const DateKey& key);

// The stored value, or nothing when the key is absent.
std::optional<QVariant> StoredSetting(const KeyId& key);

// Writes one key in the form the caller gives (integers as decimal text, check boxes as booleans,
// text fields as the text). A store file that does not exist yet is created readable by its owner
// only, because both stores hold passwords. False when the store cannot be written.
bool WriteSetting(const KeyId& key, const QVariant& value);

} // namespace config
