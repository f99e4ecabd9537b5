// Any bytes as the updater's version file: a version comes only from a document that parsed, and a
// stamp only from twelve digits.
#include "startup/VersionFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const startup::VersionRead read = startup::ReadVersion(bytes);
    if (!read.error.isEmpty() && !read.version.isEmpty())
        std::abort();
    if (startup::VersionStamp(read.version).isValid() && read.version.size() != 12)
        std::abort();
    return 0;
}
