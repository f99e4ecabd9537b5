// Any bytes as a command file, in both INI dialects; what the writer makes of the result must read
// back to the same keys.
#include "config/IniFormat.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

void check(const QByteArray& bytes, const config::IniDialect& dialect)
{
    QSettings::SettingsMap map;
    config::ParseIni(bytes, map, dialect);
    QSettings::SettingsMap back;
    if (!config::ParseIni(config::WriteIni(map, dialect), back, dialect) || back.keys() != map.keys())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(bytes, config::kCommandFileDialect);
    check(bytes, config::kStationIniDialect);
    return 0;
}
