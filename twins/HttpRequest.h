#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The camera twin's reading of an HTTP/1.x request head and of a digest authorisation, as small as
// a camera needs: the request line, the header fields (names in lower case, repeated ones joined
// with ", "), no body.
namespace twins::http {

inline constexpr size_t kMaxHeadBytes = 8192;

struct Request
{
    std::string method;
    std::string target;
    std::string version;
    std::map<std::string, std::string> headers;

    // The field's value, or empty.
    std::string header(const std::string& lowerCaseName) const;
};

enum class ParseStatus { Incomplete, Complete, Bad };

struct ParseResult
{
    ParseStatus status = ParseStatus::Incomplete;
    Request request;     // when complete
    size_t consumed = 0; // bytes of the head, CR LF CR LF included
};

// The head at the start of `buffer`: incomplete until an empty line arrives (bad once it is longer
// than kMaxHeadBytes), bad when the request line or a field is malformed.
ParseResult ParseRequest(std::string_view buffer);

// The parameters of an Authorization value "Digest name=value, name="quoted value", …" (names in
// lower case); nothing when it is no digest authorisation or is malformed.
std::optional<std::map<std::string, std::string>> ParseDigest(std::string_view value);

} // namespace twins::http
