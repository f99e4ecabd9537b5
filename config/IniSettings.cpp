/*
 * Reads and writes one configuration key at a time through a fresh QSettings, opened on the native
 * store or on the station INI file with StationIniFormat, depending on the key's store. The typed
 * getters pass the key's own default into QSettings::value and convert the result with QVariant,
 * so an absent key yields that default. StoredSetting checks contains first, so it can tell an
 * absent key apart from one that holds a value. WriteSetting makes sure the file exists with
 * owner-only permissions, then sets the value, syncs and reports the resulting status.
 */
#include "config/IniSettings.h"

#include "config/SettingsFormats.h"
#include "config/StationPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace config {
namespace {

std::unique_ptr<QSettings> openStore(Store store)
{
    if (store == Store::Native)
        return std::make_unique<QSettings>(QString::fromLatin1(kOrganisation),
                                           QString::fromLatin1(kApplication));
    // IniPath is fetched on every open, so a later SetIniPath takes effect from the next read or
    // write.
    return std::make_unique<QSettings>(IniPath(), StationIniFormat());
}

QString settingsPath(const KeyId& key)
{
    // Example: section "A" and name "B" give the path "A/B"; in the native store the section is
    // the group.
    return QString::fromLatin1(key.section) + u'/' + QString::fromLatin1(key.name);
}

QVariant value(const KeyId& key, const QVariant& defaultValue)
{
    return openStore(key.store)->value(settingsPath(key), defaultValue);
}

// The settings class writes through a temporary file that takes over the permissions of the file
// it replaces, so creating the file first is enough to keep it private.
bool createPrivateFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

QString SettingText(const TextKey& key)
{
    return value(key.id, QString::fromUtf8(key.defaultValue)).toString();
}

int SettingInt(const IntKey& key)
{
    return value(key.id, key.defaultValue).toInt();
}

float SettingFloat(const FloatKey& key)
{
    return value(key.id, key.defaultValue).toFloat();
}

bool SettingBool(const BoolKey& key)
{
    return value(key.id, key.defaultValue).toBool();
}

QDate SettingDate(const DateKey& key)
{
    return value(key.id, key.defaultValue).toDate();
}

std::optional<QVariant> StoredSetting(const KeyId& key)
{
    const std::unique_ptr<QSettings> settings = openStore(key.store);
    const QString path = settingsPath(key);
    if (!settings->contains(path))
        return std::nullopt;
    return settings->value(path);
}

bool WriteSetting(const KeyId& key, const QVariant& value)
{
    const QString file = key.store == Store::Native ? NativeStorePath() : IniPath();
    if (!createPrivateFile(file))
        return false;
    const std::unique_ptr<QSettings> settings = openStore(key.store);
    settings->setValue(settingsPath(key), value);
    // The status is only meaningful after sync, because the file is written at that point.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

} // namespace config
