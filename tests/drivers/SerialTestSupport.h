#pragma once

#include <QString>

#include <functional>
#include <string>

// Settings and waits shared by the serial-device tests. The settings go to the INI file of the
// working directory, so a testsupport::WorkingDir must be alive.
namespace serialtest {

// [SerialDevices] COM<port> = device: the port number then opens that device.
void MapComPort(int port, const std::string& device);
void SetIni(const char* section, const char* key, const QString& value);

// Polls `done` every few milliseconds until it holds or `seconds` have passed; its last answer.
bool WaitFor(const std::function<bool()>& done, double seconds);

} // namespace serialtest
