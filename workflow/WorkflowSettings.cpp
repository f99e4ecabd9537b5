/*
 * Loads the workflow settings from their configuration keys in one pass, and builds from the
 * configured folders the picture and command-file paths the workflow reads and writes.
 */
#include "workflow/WorkflowSettings.h"

#include "config/IniSettings.h"
#include "config/Keys.h"

#include <QDir>

namespace workflow {

namespace keys = config::keys;

WorkflowSettings ReadWorkflowSettings()
{
    WorkflowSettings s;
    s.measureAxles = config::SettingBool(keys::user::CheckAxisDisatnce);
    s.measureKingpin = config::SettingBool(keys::user::AxisMeasurePinPos);
    s.measureKerbMass = config::SettingBool(keys::user::MeasureWeight);
    s.measureSideBoards = config::SettingBool(keys::user::MeasureFender);
    s.measureCargoBox = config::SettingBool(keys::user::MeasureCargobox);
    s.measureMethod = config::SettingInt(keys::user::MeasureMethod);
    // Any non-zero AutoCheck value counts as on, while NotShowResult needs exactly 1, so a value
    // of 2 leaves the verdict shown.
    s.autoCheck = config::SettingInt(keys::user::AutoCheck) != 0;
    s.measureType = config::SettingInt(keys::results::MeasureType);
    s.notShowResult = config::SettingInt(keys::results::NotShowResult) == 1;
    s.imageDirectory = config::SettingText(keys::paths::ImageDirectory);
    s.pictureArchive = config::SettingText(keys::paths::PictureArchive);
    s.commandFolder = config::SettingText(keys::user::CommandNetFilePath);
    s.institutionCode = config::SettingText(keys::user::Jyjgbh);
    s.deviceCode = config::SettingText(keys::user::Gwjysbbh);
    s.localIp = config::SettingText(keys::user::LocalIP);
    s.resultDatabase = ResultDatabaseEnabled(config::SettingText(keys::resultDb::IP),
                                             config::SettingText(keys::resultDb::DBName));
    return s;
}

bool ResultDatabaseEnabled(const QString& ip, const QString& dbName)
{
    // The address is only measured, not parsed: any 7-character text passes and a 6-character one
    // fails, as long as a database name is given.
    return ip.size() > 6 && !dbName.isEmpty();
}

QString CameraPicturePath(const QString& imageDirectory, int camera)
{
    // QDir::filePath joins folder and name with one separator: camera 2 in folder "img" gives
    // "img/2.jpg".
    return QDir(imageDirectory).filePath(QStringLiteral("%1.jpg").arg(camera));
}

QString ResultViewPath(const QString& imageDirectory, const QString& imageName, int view)
{
    return QDir(imageDirectory).filePath(QStringLiteral("%1_%2.jpg").arg(imageName).arg(view));
}

QString CommandFilePath(const QString& commandFolder)
{
    // Plain concatenation, unlike the picture paths: a folder that already ends in "/" yields a
    // doubled slash.
    return commandFolder + QStringLiteral("/TestCmd.flag");
}

QString ResultFilePath(const QString& commandFolder)
{
    return commandFolder + QStringLiteral("/TestResult.flag");
}

} // namespace workflow
