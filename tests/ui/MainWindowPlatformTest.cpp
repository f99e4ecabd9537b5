// The window's network modes and the server time at the start of the devices, against the platform
// twin on loopback.
#include "../platform/TwinThread.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/gate/GateDevices.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"
#include "workflow/Session.h"

#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ui::NoFramMain;
namespace keys = config::keys;

class MainWindowPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        session.userId = 1001;
        session.userName = QStringLiteral("admin");
        session.permission = QStringLiteral("管理员");
        // The scanners on loopback, where nobody listens: the start of the devices fails at once.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        const int closedPort = probe.serverPort();
        probe.close();
        for (const config::TextKey* key : {&keys::tcp::IPLeft, &keys::tcp::IPRight, &keys::tcp::IPFront})
            ASSERT_TRUE(config::WriteSetting(key->id, QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(config::WriteSetting(keys::tcp::Port.id, closedPort));
        ASSERT_TRUE(config::WriteSetting(keys::tcp::FrontPort.id, closedPort));
        ASSERT_TRUE(config::WriteSetting(keys::user::Endpoint.id, twin.endpoint()));
        twin.twin().setServerTime(QStringLiteral("2026-12-14 01:02:03"));
    }

    std::unique_ptr<NoFramMain> makeWindow()
    {
        ui::StationContext context;
        context.session = &session;
        context.dialogs = &dialogs;
        context.clock = &clock;
        context.pauses = ui::StationPauses::None();
        context.deviceWaits = gate::GateWaits::None();
        context.quitOnExit = false;
        return std::make_unique<NoFramMain>(context);
    }

    static QString stored(const config::SwitchKey& key)
    {
        const std::optional<QVariant> value = config::StoredSetting(key.id);
        return value ? value->toString() : QStringLiteral("(unset)");
    }

    testsupport::StationFolder folder;
    platformtest::TwinThread twin;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    sys::FixedWallClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 0))};
};

// The window takes the stored modes into the session (the settings page's boxes switch them).
TEST_F(MainWindowPlatformTest, NetworkModesAreReadAtConstruction)
{
    ASSERT_TRUE(config::WriteSetting(keys::user::ConnectNetmode.id, QStringLiteral("0")));
    ASSERT_TRUE(config::WriteSetting(keys::user::CommandNetmode.id, QStringLiteral("1")));
    session.platformConnected = true;
    session.commandFile = false;
    const auto window = makeWindow();
    EXPECT_FALSE(session.platformConnected);
    EXPECT_TRUE(session.commandFile);
}

// In platform-connected mode the start of the devices sets the clock to the server time (keeping the
// clock's milliseconds); in the other modes it asks the platform nothing.
TEST_F(MainWindowPlatformTest, TheDevicesStartSetsTheClockFromThePlatformOnlyInPlatformMode)
{
    ASSERT_TRUE(config::WriteSetting(keys::user::ConnectNetmode.id, QStringLiteral("0")));
    {
        const auto window = makeWindow();
        QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton);
        EXPECT_EQ(clock.setCalls(), 0);
        EXPECT_TRUE(twin.twin().requests().isEmpty());
    }

    ASSERT_TRUE(config::WriteSetting(keys::user::ConnectNetmode.id, QStringLiteral("1")));
    ASSERT_TRUE(config::WriteSetting(keys::user::CommandNetmode.id, QStringLiteral("0")));
    const auto window = makeWindow();
    ASSERT_TRUE(session.platformConnected);
    QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton);
    EXPECT_EQ(clock.setCalls(), 1);
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 12, 14), QTime(1, 2, 3)));
    ASSERT_EQ(twin.twin().requests().size(), 1);
    EXPECT_EQ(twin.twin().requests()[0][QStringLiteral("parts")][QStringLiteral("jkid")].toString(),
              u"18C50");

    // A garbled time never sets the clock.
    twin.twin().setServerTime(QStringLiteral("2026-13-45 99:00:00"));
    if (window->form().tb_SystemInit->isChecked())
        QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton); // stops the devices first
    QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton);
    EXPECT_EQ(clock.setCalls(), 1);
}

} // namespace
