/*
 * Hashes operator passwords for storage and checks a typed password against a stored digest.
 * PasswordDigest draws a fresh salt and writes the four-part PBKDF2 text. PasswordMatches splits a
 * stored digest and rederives the key from the stored salt and iteration count. Any text not in
 * that form falls back to a hex MD5 comparison. Both checks compare bytes with the same loop.
 */
#include "records/Passwords.h"

#include "config/Gbk.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace records {
namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr char kScheme[] = "pbkdf2-sha256";

QByteArray deriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, config::ToGbk(password), salt,
                                              iterations, kKeyBytes);
}

// Takes as long for a near miss as for a far one.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= uchar(a[i]) ^ uchar(b[i]);
    return difference == 0;
}

} // namespace

QString PasswordDigest(const QString& password)
{
    QByteArray salt(kSaltBytes, '\0');
    // Four 32-bit words fill the 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    // Gives "pbkdf2-sha256$100000$", then 24 Base64 characters of salt, a dollar and 44 Base64
    // characters of key.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(deriveKey(password, salt, kIterations).toBase64()));
}

bool PasswordMatches(const QString& password, const QString& storedDigest)
{
    const QStringList parts = storedDigest.split(u'$');
    if (parts.size() == 4 && parts[0] == QLatin1String(kScheme)) {
        bool ok = false;
        // Any count from 1 to 1,000,000 is accepted, so a digest made with a count other than
        // kIterations still verifies.
        const int iterations = parts[1].toInt(&ok);
        // A bound on the work one login may cost.
        if (!ok || iterations < 1 || iterations > 10 * kIterations)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
        const QByteArray key = QByteArray::fromBase64(parts[3].toLatin1());
        return equalInConstantTime(deriveKey(password, salt, iterations), key);
    }
    // toHex gives lower case, so a stored digest written in upper case does not match.
    const QByteArray md5 = QCryptographicHash::hash(config::ToGbk(password), QCryptographicHash::Md5).toHex();
    return equalInConstantTime(md5, storedDigest.toLatin1());
}

} // namespace records
