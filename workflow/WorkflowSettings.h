#pragma once

#include "workflow/Judgement.h"
#include "workflow/VehicleTypes.h"

#include <QString>

namespace workflow {

// The settings the measuring cycle and the save step consult, read afresh for every step (a change on
// the settings page takes effect at the next one). Tests fill the value themselves.
struct WorkflowSettings
{
    bool measureAxles = false;      // V1.0/CheckAxisDisatnce
    bool measureKingpin = false;    // V1.0/AxisMeasurePinPos
    bool measureKerbMass = false;   // V1.0/MeasureWeight
    bool measureSideBoards = false; // V1.0/MeasureFender
    bool measureCargoBox = false;   // V1.0/MeasureCargobox
    int measureMethod = 1;          // V1.0/MeasureMethod: 2 takes the length from the front scanner
    bool autoCheck = false;         // V1.0/AutoCheck
    int measureType = 0;            // [Calibration] MeasureType: 1 takes the length from the light curtain
    bool notShowResult = true;      // [Calibration] NotShowResult = 1: the LED screen shows no verdict

    QString imageDirectory; // [Paths] ImageDirectory: camera pictures and result views
    QString pictureArchive; // [Paths] PictureArchive: copies of a saved record's pictures
    QString commandFolder;  // V1.0/CommandNetFilePath: "/TestCmd.flag" and "/TestResult.flag"

    // Sent to the platform.
    QString institutionCode; // V1.0/Jyjgbh
    QString deviceCode;      // V1.0/Gwjysbbh
    QString localIp;         // V1.0/LocalIP

    // [ResultDB]: the result database takes the results when IP is longer than 6 characters and a
    // database is named.
    bool resultDatabase = false;

    JudgeSwitches judgeSwitches() const { return {measureKerbMass, measureSideBoards, measureCargoBox}; }
};

WorkflowSettings ReadWorkflowSettings();

// Whether the [ResultDB] settings name a result database.
bool ResultDatabaseEnabled(const QString& ip, const QString& dbName);

// The pictures in the image folder: camera 1 or 2 ("1.jpg", "2.jpg"), and the result views the
// engine renders under the image name of a pass (side view 1 "<name>_1.jpg", top view 2 "<name>_2.jpg").
QString CameraPicturePath(const QString& imageDirectory, int camera);
QString ResultViewPath(const QString& imageDirectory, const QString& imageName, int view);

// The command folder's files of the control host.
QString CommandFilePath(const QString& commandFolder);
QString ResultFilePath(const QString& commandFolder);

} // namespace workflow
