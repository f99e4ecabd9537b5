#pragma once

// The two network modes of the settings page: platform-connected mode (check box "自主联网工作方式",
// key V1.0/ConnectNetmode) and command-file mode ("命令响应联网工作方式", V1.0/CommandNetmode). Both
// are stored as "1" or "0". At most one is on after the operator changes either.
namespace platform {

enum class NetworkMode { PlatformConnected, CommandFile };

struct NetworkModes
{
    bool platformConnected = false;
    bool commandFile = false;
};

// Both switches as stored; a switch never set takes its default (platform-connected off, command
// file on), and that choice is logged.
NetworkModes ReadNetworkModes();

struct ModeSwitch
{
    bool written = false;      // the key was stored
    bool uncheckOther = false; // the other mode's box is to be unchecked (this one was just checked)
};

// What the slots ConnectNetChecked and CommandNetChecked do besides setting the process-wide flag:
// write the key as "1"/"0", and tell whether the other box must be unchecked, whose slot then runs
// in turn.
ModeSwitch SwitchNetworkMode(NetworkMode mode, bool on);

} // namespace platform
