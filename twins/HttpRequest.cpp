/*
 * Parses an HTTP/1.x request head from a buffer, and separately the parameters of a Digest
 * authorization value. ParseRequest waits for the blank line that ends the head, then splits the
 * request line into method, target and version. It collects header fields under lower-case names,
 * joining repeats with a comma, and the helpers check tokens and field values along the way.
 * ParseDigest reads name=value pairs, quoted or bare, separated by commas.
 */
#include "twins/HttpRequest.h"

#include <algorithm>
#include <cctype>

namespace twins::http {

namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Rejects control bytes, space, DEL, bytes from 128 up and the separator characters; an empty
// string is no token.
bool IsToken(std::string_view s)
{
    if (s.empty())
        return false;
    for (const unsigned char c : s)
        if (c <= 32 || c >= 127 ||
            std::string_view("()<>@,;:\\\"/[]?={}").find(char(c)) != std::string_view::npos)
            return false;
    return true;
}

// Allows tab and bytes from 128 up but rejects other controls and DEL; an empty value passes.
bool IsFieldValue(std::string_view s)
{
    for (const unsigned char c : s)
        if ((c < 32 && c != '\t') || c == 127)
            return false;
    return true;
}

} // namespace

std::string Request::header(const std::string& lowerCaseName) const
{
    const auto it = headers.find(lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

ParseResult ParseRequest(std::string_view buffer)
{
    ParseResult result;
    const size_t end = buffer.find("\r\n\r\n");
    // Until the blank line arrives, the result is returned as first constructed, unless the buffer
    // already exceeds kMaxHeadBytes.
    if (end == std::string_view::npos) {
        if (buffer.size() > kMaxHeadBytes)
            result.status = ParseStatus::Bad;
        return result;
    }
    // The limit counts the head together with its closing blank line.
    if (end + 4 > kMaxHeadBytes) {
        result.status = ParseStatus::Bad;
        return result;
    }
    // Example: "GET / HTTP/1.1\r\n\r\n" gives consumed 14 + 4 = 18.
    result.consumed = end + 4;
    std::string_view head = buffer.substr(0, end);
    // Every early return below reports Bad; only the end of the function sets Complete.
    result.status = ParseStatus::Bad;

    const size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    // Exactly two spaces are allowed in the request line; a third anywhere fails it.
    if (sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
        return result;
    Request& r = result.request;
    r.method = std::string(requestLine.substr(0, sp1));
    r.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    r.version = std::string(requestLine.substr(sp2 + 1));
    if (!IsToken(r.method) || r.target.empty() || !IsFieldValue(r.target) ||
        (r.version != "HTTP/1.1" && r.version != "HTTP/1.0"))
        return result;

    // With no CRLF in the head there are no header lines.
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const size_t next = rest.find("\r\n");
        const std::string_view line = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return result;
        const std::string_view value = Trim(line.substr(colon + 1));
        if (!IsFieldValue(value))
            return result;
        // Repeats are joined: "Accept: a" and "accept: b" give "a, b".
        std::string& field = r.headers[Lower(line.substr(0, colon))];
        if (!field.empty())
            field += ", ";
        field += value;
    }
    result.status = ParseStatus::Complete;
    return result;
}

std::optional<std::map<std::string, std::string>> ParseDigest(std::string_view value)
{
    value = Trim(value);
    // The scheme is matched without regard to case and must be followed by a space or tab.
    if (value.size() < 7 || Lower(value.substr(0, 6)) != "digest" || (value[6] != ' ' && value[6] != '\t'))
        return std::nullopt;
    value.remove_prefix(7);
    std::map<std::string, std::string> params;
    for (;;) {
        value = Trim(value);
        if (value.empty())
            break;
        const size_t eq = value.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = Trim(value.substr(0, eq));
        if (!IsToken(name))
            return std::nullopt;
        value.remove_prefix(eq + 1);
        value = Trim(value);
        std::string parsed;
        // Inside quotes a backslash keeps the next character literally, so a backslash before a
        // quote does not end the value.
        if (!value.empty() && value.front() == '"') {
            size_t i = 1;
            for (; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                parsed += value[i];
            }
            if (i >= value.size())
                return std::nullopt; // no closing quote
            value.remove_prefix(i + 1);
        } else {
            // A bare value runs to the next comma and is trimmed.
            const size_t comma = value.find(',');
            parsed = std::string(Trim(value.substr(0, comma)));
            value.remove_prefix(comma == std::string_view::npos ? value.size() : comma);
        }
        // Names are lower-cased, and a repeated name keeps its last value.
        params[Lower(name)] = std::move(parsed);
        value = Trim(value);
        if (value.empty())
            break;
        // Anything but a comma after a value rejects the whole header.
        if (value.front() != ',')
            return std::nullopt;
        value.remove_prefix(1);
    }
    return params;
}

} // namespace twins::http
