#pragma once

#include <QString>
#include <QStringList>

// A station folder as `kestran-station init DIR` lays it out:
//
//   DIR/station/                  working directory of the program
//       RAR4ezerIdarav.ini        every key whose readers share a default, written with it
//       Datas/<mode>/             recorded passes, one folder per measurement mode (0–8, 15)
//       Background/               background files of the side scanners
//       VMTemp/                   image folder ([Paths] ImageDirectory)
//   DIR/database/database.db      local database
//   DIR/html/printMeasureQB.htm   report template (GBK)
//   DIR/DataImages/               picture archive ([Paths] PictureArchive)
//   DIR/command/                  command folder (V1.0 CommandNetFilePath)
namespace records {

inline constexpr char kWorkingSubfolder[] = "station";
inline constexpr int kMeasurementModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 15};

struct StationFolderResult
{
    bool ok = false;
    QString error;
    // "Section/Key" of the keys left out of the INI file because their readers' defaults differ.
    QStringList keysLeftOut;
};

// Creates the folder. Refuses, changing nothing, when DIR already holds a database. An existing INI
// file keeps its values; only absent keys are added. Runs in DIR/station as working directory and
// returns to the previous one.
StationFolderResult CreateStationFolder(const QString& dir);

} // namespace records
