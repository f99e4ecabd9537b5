#pragma once

#include "engine/Kestran.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace engine {

// What one evaluation of a recorded pass produced: the engine's signals in emission order and the
// values a caller reports.
struct PassReport
{
    QString path;
    int mode = 0;
    QStringList events; // "VehicleOut", "FileReadFailed", "VehicleSpeedIsOverSpeed", "Processing:<text>",
                        // "DataError", "ScanComplete"
    bool scanComplete = false;
    bool fileReadFailed = false;
    bool dataError = false;
    int length = 0, width = 0, height = 0, leftfender = 0, rightfender = 0, cargoboxwidth = 0,
        cargoboxlength = 0;
    std::string imagename;
    float outlineWidth = 0, outlineHeight = 0, outlineLength = 0;
    int frontLength = 0;
    float leftMaxSpeed = 0, rightMaxSpeed = 0;
    int kingpinPosition = 0, kingpinSpan = 0;
    int leftProfiles = 0, rightProfiles = 0;
};

// A pass file ("...$0.rec", "...$1.rec") loses its last five characters; a prefix ending in "$" stays.
QString PassPrefixFromPath(const QString& path);

// Passes are recorded under "Datas/<mode>/": the directory name when it is a measurement mode.
std::optional<int> ModeFromPassDirectory(const QString& path);
bool IsMeasureMode(int mode);

// Collects the engine's signals of one evaluation into a report, on the thread of `context` (queued
// when the engine evaluates on another thread, as in live operation). finish() adds the values the
// engine holds afterwards; call it once the evaluation has returned.
class PassReportRecorder
{
public:
    PassReportRecorder(Kestran& engine, QObject* context);
    ~PassReportRecorder();
    PassReportRecorder(const PassReportRecorder&) = delete;
    PassReportRecorder& operator=(const PassReportRecorder&) = delete;

    const PassReport& report() const { return report_; }
    // Whether the evaluation has reported its end: ScanComplete, FileReadFailed,
    // VehicleSpeedIsOverSpeed or DataError.
    bool ended() const { return ended_; }
    PassReport finish();

private:
    Kestran& engine_;
    PassReport report_;
    bool ended_ = false;
    QList<QMetaObject::Connection> connections_;
};

// Evaluates the pass behind `prefix` the way the operator's offline test does: the state of a vehicle
// that has just left, ProcessPass, then the passage is reset.
PassReport EvaluatePass(Kestran& engine, const QString& prefix);

// One JSON object on one line, keys in a fixed order.
std::string PassReportToJson(const PassReport& report);

} // namespace engine
