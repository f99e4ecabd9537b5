/*
 * Checks SerialDevicePath, which turns Windows-style port names or bare numbers into Linux device
 * paths. COMn and n give /dev/ttyS(n-1) for n from 1 to 1024, unless the INI store's serial-device
 * section names COMn. A /dev path passes through, and other names give an empty string.
 */
#include "config/SerialDevices.h"
#include "config/IniSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(SerialDevices, WindowsPortNamesMapToLinuxDevices)
{
    testsupport::WorkingDir dir;
    // The override for COM7 is written first, so both "COM7" and "7" must pick it up instead of
    // /dev/ttyS6.
    ASSERT_TRUE(config::WriteSetting({config::Store::Ini, config::kSerialDevicesSection, "COM7"},
                                     QStringLiteral("/dev/ttyUSB0")));
    struct Case
    {
        const char* name;
        const char* device;
    } cases[] = {{"COM1", "/dev/ttyS0"},
                 {"COM15", "/dev/ttyS14"},
                 {"com3", "/dev/ttyS2"},
                 {"\\\\.\\COM2", "/dev/ttyS1"},
                 {"2", "/dev/ttyS1"},
                 {" 8 ", "/dev/ttyS7"},
                 {"COM7", "/dev/ttyUSB0"},
                 {"7", "/dev/ttyUSB0"},
                 {"/dev/pts/3", "/dev/pts/3"},
                 {"1024", "/dev/ttyS1023"},
                 {"0", ""},
                 {"1025", ""},
                 {"-1", ""},
                 {"COM", ""},
                 {"LPT1", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(config::SerialDevicePath(QString::fromLatin1(c.name)), QString::fromLatin1(c.device))
            << c.name;
    // The integer overload takes the same override as the text "7".
    EXPECT_EQ(config::SerialDevicePath(7), QStringLiteral("/dev/ttyUSB0"));
}
