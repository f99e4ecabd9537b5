#include "config/IniSettings.h"

#include "config/StationPaths.h"

#include <QSettings>

namespace config {
namespace {

QString settingsPath(const char* section, const char* name)
{
    return QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(name);
}

} // namespace

QString SettingText(const TextKey& key)
{
    QSettings settings(IniPath(), QSettings::IniFormat);
    return settings.value(settingsPath(key.section, key.name), QString::fromLatin1(key.defaultValue))
        .toString();
}

void WriteSetting(const char* section, const char* name, const QVariant& value)
{
    QSettings settings(IniPath(), QSettings::IniFormat);
    settings.setValue(settingsPath(section, name), value);
}

} // namespace config
