#pragma once

#include "platform/ClockSync.h"
#include "platform/Notice.h"
#include "platform/PlatformDocuments.h"
#include "platform/ResultDatabase.h"
#include "sys/WallClock.h"

#include <QList>
#include <QString>

// The window's platform and result-database steps, one call each: the form's values in, what to
// tell the operator out. The window shows each notice as a box unless remote control mode suppresses
// it, and puts statusText (when given) into the status line.
namespace platform {

class PlatformClient;

struct StepOutcome
{
    bool ok = false;
    QList<Notice> notices; // in the order they are to be shown
    QString statusText;
};

struct ClockSyncOutcome
{
    bool set = false;   // the clock was set to the server time
    QString serverTime; // as the platform sent it (empty when it sent none)
    QString logText;    // what to log when the clock was not set
};

// System start, step 1: the server-time query (18C50) with the station's address, then the clock
// set from the answer. Nothing is shown; a failure is only logged.
ClockSyncOutcome SyncClockWithPlatform(PlatformClient& platform, const QString& stationAddress,
                                       sys::WallClock& clock);

// Start of a platform-connected measurement: refused unless the vehicle was fetched from the
// platform with the outline item (vehicleQueryOk); then the start notice (server time, 18C55). Not ok
// stops the start: the notice "无法联网通知服务器！" (title "开始测量") and the same status text.
StepOutcome NotifyPlatformOfStart(PlatformClient& platform, bool vehicleQueryOk,
                                  const InspectionNotice& notice);

// The save step's uploads in platform-connected mode, in this order: the results (18C81), the photo
// of the vehicle (18C63, the file photoPath, taken now on clock), the end notice (server time,
// 18C58). One notice per upload; ok when all three were accepted. A failed upload does not stop the
// next one nor the save.
StepOutcome ReportSavedRecord(PlatformClient& platform, const ResultUpload& results,
                              const InspectionNotice& notice, const QString& photoPath,
                              const sys::WallClock& clock);

// The save step's last duty: the results written back to the result database (when it is
// configured; the caller asks ResultDatabase::enabled()). A failure gives one critical notice and the
// same words as status text.
StepOutcome ExportToResultDatabase(const ResultDatabase& resultDb, const ResultDbRecord& record);

} // namespace platform
