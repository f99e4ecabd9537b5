#pragma once

#include <QString>

// Serial ports are configured the Windows way: a name ("COM7", [Serial] keys) or a port number ("7",
// [CML]/[ODS] ComPort, [LED] LEDPort, V1.0 AxisDistancePort and WeightComPort). These functions give
// the Linux device to open:
//
//   [SerialDevices] COM<n> = <device>   when that key is set in the INI file (e.g. COM7 = /dev/ttyUSB0),
//   /dev/ttyS<n-1>                      otherwise (COM1 is /dev/ttyS0).
//
// A name that already is a path ("/dev/ttyUSB0") is returned as it is. Names are matched without regard
// to case and may carry the "\\.\" prefix. Empty when the text names no port (numbers outside 1..1024).
namespace config {

inline constexpr char kSerialDevicesSection[] = "SerialDevices";
inline constexpr int kLastComPort = 1024;

QString SerialDevicePath(const QString& comNameOrNumber);
QString SerialDevicePath(int portNumber);

} // namespace config
