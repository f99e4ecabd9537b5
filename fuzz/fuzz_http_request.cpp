// Any bytes as a request to the camera twin: the head parser never reads past the end, consumes no
// more than it was given, and the digest parser takes any Authorization value.
#include "twins/HttpRequest.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const twins::http::ParseResult r = twins::http::ParseRequest(bytes);
    if (r.consumed > size || (r.status == twins::http::ParseStatus::Complete && r.consumed == 0))
        std::abort();
    if (r.status == twins::http::ParseStatus::Complete)
        twins::http::ParseDigest(r.request.header("authorization"));
    twins::http::ParseDigest(bytes);
    return 0;
}
