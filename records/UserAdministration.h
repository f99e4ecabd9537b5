#pragma once

#include "records/Accounts.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The rules of the users page: adding, changing and deleting operator accounts in the USERS table.
// Every refusal leaves the table as it was and says why in a text for the operator. Ids are bound as
// integers after a strict parse, because SQLite matches '01001', ' 1001', '1001 ' and '1001.0' to the
// integer 1001. New passwords are stored as salted digests (PasswordDigest).
//
// The database is used on the calling thread only; the hashing may run elsewhere (HashingRunner).
namespace records {

// The built-in administrator: never deleted, never demoted.
inline constexpr int kBuiltInAdministrator = 1001;

// The only id spelling taken: a positive decimal integer without sign, blanks or leading zeros that
// fits an int.
std::optional<int> ParseUserId(const QString& text);

// An account as the users page submits it.
struct UserEntry
{
    QString id;
    QString name;
    QString password;
    QString permission;
};

struct UserChange
{
    enum Status {
        Done,
        Refused,   // `text` says why
        UnknownId, // delete or modify of an id that has no row
        Failed     // a statement failed: `text` for the operator, `error` the driver's
    };
    Status status = Failed;
    int id = 0; // the parsed id, once it parsed
    QString text;
    QString error;
};

// Refused: a malformed id, an empty name or one with blanks at its ends, an empty password, a
// permission other than "管理员" and "用户", an id that exists, a name another id has (the login
// looks accounts up by name and would only ever find the first).
UserChange AddUser(const UserEntry& entry, const HashingRunner& runHashing = {},
                   const QSqlDatabase& db = QSqlDatabase::database());

// Name, password and permission of an existing id. Refused as for AddUser (an id of its own keeps its
// name), and the demotion of the built-in administrator or of the last administrator.
UserChange ModifyUser(const UserEntry& entry, const HashingRunner& runHashing = {},
                      const QSqlDatabase& db = QSqlDatabase::database());

// Refused: a malformed id, the built-in administrator and the last administrator.
UserChange DeleteUser(const QString& idText, const QSqlDatabase& db = QSqlDatabase::database());

} // namespace records
