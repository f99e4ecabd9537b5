#pragma once

#include <QString>

// The station's local SQLite database, opened once at start-up as the application's default
// connection ("QSQLITE"); every later component uses that connection through short-lived queries.
namespace records {

// Relative to the working directory: the program runs in its own folder, the database sits in the
// sibling folder "database".
inline constexpr char kLocalDatabasePath[] = "../database/database.db";

// A failed open ends the program with this status, after the message has been shown.
inline constexpr int kOpenFailureExitStatus = 1;

// What the start-up shows in a critical message box without parent, with the single button Cancel.
struct OpenFailure
{
    QString title;
    QString text;
};

// Opens kLocalDatabasePath. An existing file is opened as it is (its schema is not inspected; only the
// record query's index is added when missing); a missing file is created, readable by its owner only,
// with the tables, the seed accounts, two demonstration records and the station row; a creation that
// fails leaves no file behind. The folder must exist. False, with the message for the operator in
// failure, when the file cannot be created or opened.
bool openLocalDatabase(OpenFailure* failure = nullptr);

} // namespace records
