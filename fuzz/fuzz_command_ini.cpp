// Any bytes as a command file and as the station's INI file. For the station's file, whose key names
// are escaped, what the writer makes of the result must read back to the same keys.
#include "config/IniFormat.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

void check(const QByteArray& bytes, const config::IniDialect& dialect, bool keysRoundTrip)
{
    QSettings::SettingsMap map;
    config::ParseIni(bytes, map, dialect);
    QSettings::SettingsMap back;
    const bool ok = config::ParseIni(config::WriteIni(map, dialect), back, dialect);
    if (keysRoundTrip && (!ok || back.keys() != map.keys()))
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
    // Command-file keys are written as they are; one that GBK cannot hold does not survive.
    check(bytes, config::kCommandFileDialect, false);
    check(bytes, config::kStationIniDialect, true);
    return 0;
}
