#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// HTTP digest authentication (RFC 7616) as the camera client answers it: MD5, with or without qop
// "auth". The password is hashed into the answer, never sent.
namespace aux {

struct DigestChallenge
{
    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque;
    QByteArray algorithm; // empty or "MD5"
    bool qopAuth = false;
};

// The digest challenge among the WWW-Authenticate values of a 401 answer (several challenges may be
// joined with commas or line breaks). Nothing when there is none, it lacks a nonce, or it asks for an
// algorithm other than MD5 or a qop other than "auth".
std::optional<DigestChallenge> ParseDigestChallenge(QByteArrayView header);

// The Authorization value for one request. `nc` counts the requests made with this nonce (from 1).
QByteArray DigestAuthorization(const DigestChallenge& challenge, const QByteArray& user,
                               const QByteArray& password, const QByteArray& method, const QByteArray& uri,
                               const QByteArray& cnonce, unsigned nc);

} // namespace aux
