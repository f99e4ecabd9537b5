/*
 * Writes settings for the serial-device tests into the INI store and polls for conditions to
 * become true. MapComPort puts a port number's device under the serial-devices section, SetIni
 * writes any key, and WaitFor polls a predicate until a deadline.
 */
#include "SerialTestSupport.h"

#include "config/IniSettings.h"
#include "config/SerialDevices.h"
#include "sys/Clock.h"
#include "sys/Sleep.h"

#include <QByteArray>

namespace serialtest {

void MapComPort(int port, const std::string& device)
{
    // The key is "COM" followed by the decimal port number, so port 3 gives the key COM3.
    const QByteArray name = "COM" + QByteArray::number(port);
    config::WriteSetting({config::Store::Ini, config::kSerialDevicesSection, name.constData()},
                         QString::fromStdString(device));
}

void SetIni(const char* section, const char* key, const QString& value)
{
    config::WriteSetting({config::Store::Ini, section, key}, value);
}

bool WaitFor(const std::function<bool()>& done, double seconds)
{
    const double deadline = sys::Now() + seconds;
    while (!done()) {
        // Once the deadline has passed, `done` is asked one more time, so a condition that turned
        // true during the last sleep still counts as met.
        if (sys::Now() > deadline)
            return done();
        // The 5 ms pause keeps the loop from spinning while the other side works.
        sys::SleepMs(5);
    }
    return true;
}

} // namespace serialtest
