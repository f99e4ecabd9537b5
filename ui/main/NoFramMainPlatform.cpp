// The supervision platform, the result database and the vehicle lookup as the window mounts them, and
// the two network modes.
#include "platform/ModeSwitches.h"
#include "platform/StationLinks.h"
#include "ui/main/Log.h"
#include "ui/main/NoFramMain.h"
#include "workflow/Session.h"

#include <QLabel>

namespace ui {
namespace {

bool& SessionFlag(workflow::Session& session, platform::NetworkMode mode)
{
    return mode == platform::NetworkMode::PlatformConnected ? session.platformConnected : session.commandFile;
}

// As the settings page's boxes behave: checking one unchecks the other, whose own slot then stores its
// "0" in turn; unchecking touches nothing else.
void SwitchMode(NoFramMain& window, platform::NetworkMode mode, bool on)
{
    using platform::NetworkMode;
    workflow::Session& session = window.session();
    SessionFlag(session, mode) = on;
    const platform::ModeSwitch result = platform::SwitchNetworkMode(mode, on);
    qCInfo(lcWindow) << (mode == NetworkMode::PlatformConnected ? "platform-connected" : "command-file")
                     << "mode" << (on ? "on" : "off") << (result.written ? "" : "(not stored)");
    const NetworkMode other =
        mode == NetworkMode::PlatformConnected ? NetworkMode::CommandFile : NetworkMode::PlatformConnected;
    if (result.uncheckOther && SessionFlag(session, other))
        SwitchMode(window, other, false);
}

} // namespace

platform::StationLinks& NoFramMain::platformLinks()
{
    if (links_)
        return *links_;
    // A fresh station folder has no switches stored: their defaults are chosen (and logged) here.
    const platform::NetworkModes modes = platform::ReadNetworkModes();
    session().platformConnected = modes.platformConnected;
    session().commandFile = modes.commandFile;

    platform::StatusLine status;
    status.text = [this] { return form_.lb_InfoLabel->text(); };
    status.show = [this](const QString& text) { setStatus(text); };
    links_ = platform::MakeStationLinks(platform::LinkEnvironment{session(), dialogs(), clock(), status});
    // A test may bring a server time of its own; the station asks its platform (in platform-connected
    // mode only: in the others the start of the devices waits on nothing).
    if (!context_.serverTime)
        context_.serverTime = [this](const QString& localIp) { return links_->serverTime(localIp); };
    return *links_;
}

void NoFramMain::ConnectNetChecked(bool checked)
{
    SwitchMode(*this, platform::NetworkMode::PlatformConnected, checked);
    emit NetworkModesChanged();
}

void NoFramMain::CommandNetChecked(bool checked)
{
    SwitchMode(*this, platform::NetworkMode::CommandFile, checked);
    emit NetworkModesChanged();
}

} // namespace ui
