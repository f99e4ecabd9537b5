#pragma once

#include <QString>

// Operator passwords as the USERS table keeps them. New digests are salted PBKDF2-HMAC-SHA256
// ("pbkdf2-sha256$<iterations>$<salt>$<key>", Base64 parts); PasswordMatches also accepts the
// unsalted lower-case hexadecimal MD5 digest that older databases hold. Both hash the password's
// bytes in GBK, the station's code page.
namespace records {

QString PasswordDigest(const QString& password);
bool PasswordMatches(const QString& password, const QString& storedDigest);

} // namespace records
