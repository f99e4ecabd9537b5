// Any bytes as what the control host's twin reads from outside: a status datagram from the station,
// a result file and a typed step line. A status decodes only at 82 bytes and re-encodes to its own
// value fields; the others must simply not fail.
#include "twins/HostEncoding.h"
#include "twins/HostScript.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace twins::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const std::vector<uint8_t> bytes(data, data + size);
    const std::optional<Status> status = DecodeStatus(bytes);
    if (status.has_value() != (size == size_t(kStatusSize)))
        std::abort();
    if (status && StatusJson(*status).size() != 3 + kStatusValues)
        std::abort();

    const ResultFile result =
        ReadResultFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)result;

    std::string error;
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::optional<Step> step = ParseStep(line, error);
    if (step && !error.empty())
        std::abort();
    return 0;
}
