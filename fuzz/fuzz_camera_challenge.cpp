// Any bytes as a camera's WWW-Authenticate answer: the challenge parser never reads past the end,
// and a challenge it accepts has a nonce and can be answered.
#include "devices/aux/HttpDigest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto challenge =
        aux::ParseDigestChallenge(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!challenge)
        return 0;
    if (challenge->nonce.isEmpty())
        std::abort();
    if (!aux::DigestAuthorization(*challenge, "camera", "camera", "GET", "/snapshot.jpg", "c", 1)
             .startsWith("Digest "))
        std::abort();
    return 0;
}
