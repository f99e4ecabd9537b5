// The supervision platform, the result database and the vehicle lookup as the window mounts them, and
// the network modes read into the session.
#include "platform/ModeSwitches.h"
#include "platform/StationLinks.h"
#include "ui/main/Log.h"
#include "ui/main/NoFramMain.h"
#include "workflow/Session.h"

#include <QLabel>

namespace ui {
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

} // namespace ui
