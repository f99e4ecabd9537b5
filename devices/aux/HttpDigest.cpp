/*
 * Parses the digest challenge from a 401 answer's WWW-Authenticate value and builds the
 * Authorization value that answers it. ParseDigestChallenge finds the "digest" scheme word, and
 * ReadParameters collects its name=value pairs with lower-cased names. The challenge is kept only
 * if it has a nonce, names MD5 or no algorithm, and lists "auth" whenever qop is given.
 * DigestAuthorization hashes user, realm, password, method and URI against that challenge, with
 * the client nonce and count the caller supplies.
 */
#include "devices/aux/HttpDigest.h"

#include <QCryptographicHash>
#include <QList>

#include <map>

namespace aux {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

QByteArray Md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Backslash-escapes quotes and backslashes inside the quoted string: a"b becomes "a\"b".
QByteArray Quoted(const QByteArray& value)
{
    QByteArray out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Reads `name=value` pairs from `at` on; stops at the end or at the next scheme (a token followed by a
// blank rather than "="). False for a malformed pair.
bool ReadParameters(QByteArrayView h, qsizetype at, std::map<QByteArray, QByteArray>& params)
{
    const qsizetype n = h.size();
    for (;;) {
        // Commas and blanks between pairs are skipped, so "a=1, b=2" and "a=1,b=2" read alike.
        while (at < n && (IsSpace(h[at]) || h[at] == ','))
            ++at;
        if (at >= n)
            return true;
        const qsizetype nameStart = at;
        while (at < n && IsTokenChar(h[at]))
            ++at;
        const QByteArray name = h.sliced(nameStart, at - nameStart).toByteArray().toLower();
        qsizetype eq = at;
        while (eq < n && IsSpace(h[eq]))
            ++eq;
        // A token with no "=" after it is the next scheme, so reading ends with success. An empty
        // name means a character that can begin neither a name nor a scheme, which is malformed.
        if (name.isEmpty() || eq >= n || h[eq] != '=')
            return !name.isEmpty(); // the next challenge's scheme
        at = eq + 1;
        while (at < n && IsSpace(h[at]))
            ++at;
        QByteArray value;
        if (at < n && h[at] == '"') {
            ++at;
            while (at < n && h[at] != '"') {
                // Inside quotes a backslash takes the next character as it is, so \" adds a quote
                // without ending the value.
                if (h[at] == '\\' && at + 1 < n)
                    ++at;
                value += h[at++];
            }
            if (at >= n)
                return false; // no closing quote
            ++at;
        } else {
            while (at < n && IsTokenChar(h[at]))
                value += h[at++];
        }
        // A repeated name keeps its last value.
        params[name] = value;
    }
}

} // namespace

std::optional<DigestChallenge> ParseDigestChallenge(QByteArrayView header)
{
    // The scheme at the start, or after a comma or line break that separates two challenges.
    for (qsizetype at = 0; at + 6 <= header.size(); ++at) {
        // The scheme word must start the header or follow a blank or comma, and be followed by a
        // blank or the end, so "xdigest" and "digests" are both skipped.
        if (at > 0 && !IsSpace(header[at - 1]) && header[at - 1] != ',')
            continue;
        if (header.sliced(at, 6).toByteArray().toLower() != "digest" ||
            (at + 6 < header.size() && !IsSpace(header[at + 6])))
            continue;
        std::map<QByteArray, QByteArray> p;
        if (!ReadParameters(header, at + 6, p))
            return std::nullopt;
        DigestChallenge c;
        c.realm = p["realm"];
        c.nonce = p["nonce"];
        c.opaque = p["opaque"];
        c.algorithm = p["algorithm"];
        if (c.nonce.isEmpty() || (!c.algorithm.isEmpty() && c.algorithm.toUpper() != "MD5"))
            return std::nullopt;
        // qop may list several options, e.g. "auth,auth-int"; one equal to "auth" (case ignored)
        // is enough, and a list without it rejects the challenge.
        if (p.count("qop")) {
            for (const QByteArray& q : p["qop"].split(','))
                c.qopAuth = c.qopAuth || q.trimmed().toLower() == "auth";
            if (!c.qopAuth)
                return std::nullopt;
        }
        return c;
    }
    return std::nullopt;
}

QByteArray DigestAuthorization(const DigestChallenge& c, const QByteArray& user, const QByteArray& password,
                               const QByteArray& method, const QByteArray& uri, const QByteArray& cnonce,
                               unsigned nc)
{
    const QByteArray ha1 = Md5Hex(user + ':' + c.realm + ':' + password);
    const QByteArray ha2 = Md5Hex(method + ':' + uri);
    // The nonce count goes out as eight hex digits: nc 1 gives "00000001", nc 26 gives "0000001a".
    const QByteArray count = QByteArray::number(nc, 16).rightJustified(8, '0');
    const QByteArray response =
        c.qopAuth ? Md5Hex(ha1 + ':' + c.nonce + ':' + count + ':' + cnonce + ":auth:" + ha2)
                  : Md5Hex(ha1 + ':' + c.nonce + ':' + ha2);
    QByteArray h = "Digest username=" + Quoted(user) + ", realm=" + Quoted(c.realm) +
                   ", nonce=" + Quoted(c.nonce) + ", uri=" + Quoted(uri) + ", response=" + Quoted(response);
    if (c.qopAuth)
        h += ", qop=auth, nc=" + count + ", cnonce=" + Quoted(cnonce);
    if (!c.opaque.isEmpty())
        h += ", opaque=" + Quoted(c.opaque);
    // The algorithm token is sent back unquoted, spelled as the challenge spelled it.
    if (!c.algorithm.isEmpty())
        h += ", algorithm=" + c.algorithm;
    return h;
}

} // namespace aux
