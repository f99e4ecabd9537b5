#pragma once

#include <QString>

namespace workflow {

// The station's process-wide values: who is logged in, how the station is driven, and the unit it
// belongs to. One object, made at start-up and handed to whoever needs it (window, pages, workflow,
// remote link); only the user-interface thread touches it.
struct Session
{
    // Only this exact permission text grants administrator rights.
    static inline const QString kAdministrator = QStringLiteral("管理员");

    int userId = 0;
    QString userName;   // as typed at login; the operator of saved records and uploads
    QString permission; // column "permission" of the user's row

    bool remoteControl = false;     // the station is driven by a control host: no modal boxes
    bool platformConnected = false; // vehicle data and reports go through the supervision platform
    bool commandFile = false;       // a command file must be present before measuring

    // The station row of the local database.
    QString unitName;
    QString lineCode;

    // Serial number of the next measurement of the day (1 for the first).
    int dailyCounter = 1;

    bool isAdministrator() const { return permission == kAdministrator; }
};

} // namespace workflow
