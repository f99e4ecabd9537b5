// The two network modes: stored as "1"/"0", at most one on after a change, a fresh store with the
// command file only.
#include "platform/ModeSwitches.h"
#include "QtPrinting.h"
#include "config/IniSettings.h"
#include "config/StationPaths.h"
#include "support/TempDir.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

using platform::NetworkMode;

class ModeSwitchesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the native user-scope store into the fixture's own folder, so each test begins
        // with an empty store and never writes the real settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.file(QStringLiteral("user")));
    }
    QString stored(const char* key) const
    {
        QSettings store(QString::fromLatin1(config::kOrganisation),
                        QString::fromLatin1(config::kApplication));
        // Reads the raw stored value under the V1.0 group as text, so the test sees the "1" or "0"
        // exactly as written.
        return store.value(QStringLiteral("V1.0/") + QLatin1String(key)).toString();
    }

    testsupport::WorkingDir dir_;
};

TEST_F(ModeSwitchesTest, AFreshStationUsesTheCommandFileOnly)
{
    const platform::NetworkModes modes = platform::ReadNetworkModes();
    EXPECT_FALSE(modes.platformConnected);
    EXPECT_TRUE(modes.commandFile);
}

TEST_F(ModeSwitchesTest, CheckingOneUnchecksTheOther)
{
    // Turning one mode on writes "1" and asks the caller to uncheck the other box.
    platform::ModeSwitch s = platform::SwitchNetworkMode(NetworkMode::PlatformConnected, true);
    EXPECT_TRUE(s.written);
    EXPECT_TRUE(s.uncheckOther);
    EXPECT_EQ(stored("ConnectNetmode"), u"1");
    // The other box's slot, run because its box was unchecked.
    s = platform::SwitchNetworkMode(NetworkMode::CommandFile, false);
    EXPECT_FALSE(s.uncheckOther);
    EXPECT_EQ(stored("CommandNetmode"), u"0");
    platform::NetworkModes modes = platform::ReadNetworkModes();
    EXPECT_TRUE(modes.platformConnected);
    EXPECT_FALSE(modes.commandFile);

    // Turning the remaining mode off leaves both off, so "at most one on" does not mean exactly
    // one.
    platform::SwitchNetworkMode(NetworkMode::PlatformConnected, false);
    EXPECT_EQ(stored("ConnectNetmode"), u"0");
    modes = platform::ReadNetworkModes();
    EXPECT_FALSE(modes.platformConnected);
}

TEST_F(ModeSwitchesTest, OlderStoresWithBooleansStillRead)
{
    QSettings store(QString::fromLatin1(config::kOrganisation), QString::fromLatin1(config::kApplication));
    // Booleans stored directly must read back the same as the "1"/"0" texts do.
    store.setValue(QStringLiteral("V1.0/ConnectNetmode"), true);
    store.setValue(QStringLiteral("V1.0/CommandNetmode"), false);
    store.sync();
    const platform::NetworkModes modes = platform::ReadNetworkModes();
    EXPECT_TRUE(modes.platformConnected);
    EXPECT_FALSE(modes.commandFile);
}

} // namespace
