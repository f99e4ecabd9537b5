/*
 * Reads and writes the two network-mode switches of the user settings. It logs when a switch falls
 * back to its default and warns when both are on.
 */
#include "platform/ModeSwitches.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "platform/Log.h"

namespace platform {
namespace {

const config::SwitchKey& KeyOf(NetworkMode mode)
{
    return mode == NetworkMode::PlatformConnected ? config::keys::user::ConnectNetmode
                                                  : config::keys::user::CommandNetmode;
}

bool ReadSwitch(const config::SwitchKey& key, const char* what)
{
    // A key never stored still reads through SettingBool with its default; this log only records
    // which default was taken.
    if (!config::StoredSetting(key.id)) {
        qCInfo(lcPlatform).noquote() << QStringLiteral("V1.0/%1 is not set: %2 mode %3")
                                            .arg(QLatin1String(key.id.name), QLatin1String(what),
                                                 key.defaultValue ? u"on"_qs : u"off"_qs);
    }
    return config::SettingBool(key);
}

} // namespace

NetworkModes ReadNetworkModes()
{
    NetworkModes modes;
    modes.platformConnected = ReadSwitch(config::keys::user::ConnectNetmode, "platform-connected");
    modes.commandFile = ReadSwitch(config::keys::user::CommandNetmode, "command-file");
    if (modes.platformConnected && modes.commandFile)
        qCWarning(lcPlatform) << "platform-connected and command-file mode are both on: every start of a "
                                 "measurement will be refused until one is switched off";
    return modes;
}

ModeSwitch SwitchNetworkMode(NetworkMode mode, bool on)
{
    ModeSwitch result;
    const config::SwitchKey& key = KeyOf(mode);
    // Only the switched key is written here. The other key stays as stored; uncheckOther tells the
    // caller to clear the other box, whose own slot then writes "0".
    result.written = config::WriteSetting(key.id, on ? u"1"_qs : u"0"_qs);
    if (!result.written)
        qCWarning(lcPlatform) << "cannot store V1.0/" << key.id.name;
    // Switching a mode off never unchecks the other, so both modes can be off at once.
    result.uncheckOther = on;
    return result;
}

} // namespace platform
