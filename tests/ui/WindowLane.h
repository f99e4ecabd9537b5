#pragma once

// The main window on a station folder made by `kestran-station init`, against the simulated lane
// (lanesim serve as a process, writing the station's INI file for its gate), in real time.
#include "apps/ProcessLines.h"
#include "drivers/gate/GateDevices.h"
#include "lanesim/LanesimProcess.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"
#include "workflow/Session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace uitest {

class WindowLaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        session.userName = QStringLiteral("admin");
        session.permission = QStringLiteral("管理员");
    }
    void TearDown() override
    {
        window.reset();
        lanesim.write("quit\n");
        if (!lanesim.waitForFinished(5000))
            lanesim.kill();
    }

    // The lane's three scanners on one free port of their loopback addresses, with `extra` arguments.
    void startLane(const QStringList& extra = {})
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.60.3")), 0));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        ASSERT_TRUE(lanesimtest::StartServing(
            lanesim,
            QStringList{"serve", "--port", port, "--control", "none", "--ini", folder.station()} + extra,
            "\"ready\""));
    }

    void makeWindow()
    {
        window.reset();
        ui::StationContext context;
        context.session = &session;
        context.dialogs = &dialogs;
        context.clock = &clock;
        context.pauses = ui::StationPauses::None();
        context.deviceWaits = gate::GateWaits::None();
        context.quitOnExit = false;
        window = std::make_unique<ui::NoFramMain>(context);
        window->show();
    }

    // lanesim's view of the lane.
    QJsonObject laneStatus()
    {
        lanesim.write("status\n");
        for (int i = 0; i < 50; ++i) {
            const QByteArray line = testsupport::ReadLine(lanesim, QProcess::StandardOutput, 0.1);
            if (line.startsWith("ok {"))
                return QJsonDocument::fromJson(line.mid(3)).object();
        }
        ADD_FAILURE() << "no status from lanesim";
        return {};
    }

    // Sends a vehicle through the gate; its truth as lanesim reports it.
    QJsonObject drive(const char* kind, int speed)
    {
        lanesim.write(QByteArray("drive ") + kind + ' ' + QByteArray::number(speed) + '\n');
        while (true) {
            const QByteArray line = testsupport::ReadLine(lanesim, QProcess::StandardOutput, 10);
            EXPECT_FALSE(line.isEmpty()) << "no vehicle report from lanesim";
            if (line.isEmpty() || testsupport::Json(line)["event"].toString() == "vehicle")
                return testsupport::Json(line);
        }
    }

    QString status() const { return window->form().lb_InfoLabel->text(); }

    testsupport::StationFolder folder;
    QProcess lanesim;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    sys::FixedWallClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 0))};
    std::unique_ptr<ui::NoFramMain> window;
};

} // namespace uitest
