// Browsing stored records in the window while a vehicle drives through the simulated lane (lanesim
// serve as a process): the stored passes are read into an engine of the browser's own, so the live
// pass is recorded and evaluated exactly as without the browsing.
#include "WindowLane.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "records/MeasureRecord.h"
#include "records/Statements.h"
#include "support/LiveTruth.h"
#include "ui/main/NoFramMain.h"
#include "views/GLWidget.h"
#include "workflow/MeasuringCycle.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

using engine::Kestran;
using engine::PassReport;
using ui::NoFramMain;

const QString kStoredPrefix = QStringLiteral("Datas//0//R20240105_174803$");
constexpr int kPassTimeoutMs = 90000;

class RecordLaneTest : public uitest::WindowLaneTest
{
protected:
    void SetUp() override
    {
        uitest::WindowLaneTest::SetUp();
        // The speed of a pass is sensitive to threads held up on a busy machine (see LiveLaneTest).
        ASSERT_TRUE(config::WriteSetting(config::keys::engine::LimitVelocity.id, 1800));
        // Two stored trucks, both with the recorded truck of the samples as their pass.
        for (const char* side : {"0.rec", "1.rec", "F.rec"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRAN_SAMPLES "/Datas/0/R20240105_174803$") +
                                        QLatin1String(side),
                                    kStoredPrefix + QLatin1String(side)));
        for (const char* id : {"WW20240506001", "WW20240506002"}) {
            records::MeasureRecord r;
            r.id = QString::fromLatin1(id);
            r.carnumber = QStringLiteral("鄂A00001");
            r.carstyle = QStringLiteral("H11 重型普通货车");
            r.time = QStringLiteral("2024-0506 08:00");
            r.path = kStoredPrefix + QStringLiteral("0.rec;") + kStoredPrefix + QStringLiteral("1.rec;");
            QSqlQuery query;
            query.prepare(QString::fromLatin1(records::sql::InsertMeasure));
            for (const QVariant& value : r.bindValues())
                query.addBindValue(value);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        startLane({"--approach", "1000"});
        makeWindow();
    }
};

TEST_F(RecordLaneTest, BrowsingDuringALivePassLeavesThatPassComplete)
{
    QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton);
    ASSERT_TRUE(window->cycle().systemRunning()) << window->form().lb_InfoLabel->text().toStdString();
    Kestran& kestran = window->kestran();
    kestran.BuildBackground(); // from the lane geometry, as lanesim's settings ask
    ASSERT_EQ(kestran.UpdateSystemState(), 6);
    kestran.SetMeasureMode(0);

    QObject context;
    engine::PassReportRecorder recorder(kestran, &context);
    QSignalSpy in(&kestran, &Kestran::VehicleIn);
    ASSERT_TRUE(kestran.StartMeasuring());
    const QJsonObject truth = drive("H11", 1111);

    // The operator steps through the stored records while the truck is recorded and evaluated.
    int browsedDuringPass = 0;
    bool forward = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            QTest::mouseClick(forward ? window->form().tb_gonext : window->form().tb_back, Qt::LeftButton);
            forward = !forward;
            browsedDuringPass += in.count() > 0;
            return recorder.ended();
        },
        kPassTimeoutMs);
    ASSERT_TRUE(ended) << "the pass did not end";
    {
        // The evaluation holds the passage lock until it returns.
        std::lock_guard passage(window->devices().locks().passage);
    }
    QCoreApplication::processEvents();
    PassReport live = recorder.finish();
    live.path = kestran.RecordPrefix();
    EXPECT_EQ(in.count(), 1);
    EXPECT_GT(browsedDuringPass, 10);
    ASSERT_TRUE(live.scanComplete) << engine::PassReportToJson(live);
    EXPECT_FALSE(live.fileReadFailed);
    testsupport::ExpectLivePassMatchesTruth(live, truth);

    // The recorded pass is complete: evaluated again on a fresh engine it gives the same result.
    Kestran offline;
    offline.SetWaits(engine::ProcessWaits::None());
    offline.SetImageDirectory({});
    offline.SetFrontReference(kestran.FrontReference());
    offline.SetMeasureMode(0);
    PassReport replayed = engine::EvaluatePass(offline, live.path);
    replayed.path = live.path;
    live.imagename.clear();
    replayed.imagename.clear();
    EXPECT_EQ(engine::PassReportToJson(live), engine::PassReportToJson(replayed));

    // The window shows the stored record and its pass, not the live one.
    EXPECT_TRUE(window->form().le_Serialnumber->text().startsWith(QStringLiteral("WW2024050600")));
    Kestran stored;
    for (const char* side : {"0.rec", "1.rec"})
        ASSERT_TRUE(stored.ReadSideFile(kStoredPrefix + QLatin1String(side)));
    const auto* view = qobject_cast<views::GLWidget*>(window->view3D());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pointCloud().profileCount,
              int(stored.LeftProfiles().size() + stored.RightProfiles().size()));
}

} // namespace
