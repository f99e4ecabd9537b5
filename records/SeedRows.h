#pragma once

class QSqlDatabase;

// The rows of a newly created database: operator accounts, demonstration records, the station row.
namespace records {

// Default passwords of the seed accounts, to be changed on the users page after installation.
inline constexpr char kAdminDefaultPassword[] = "kestran-admin";
inline constexpr char kUserDefaultPassword[] = "kestran-user";

// Runs the creation statements and seed inserts in order (each one, whatever came before); false when
// any failed.
bool CreateSchemaAndSeed(QSqlDatabase& db);

} // namespace records
