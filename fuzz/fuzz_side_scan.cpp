// Any bytes as a scan telegram's text reaching a measuring side scanner: parsing, the object test and
// the current profile. The first byte picks the scanner's side and its object threshold.
#include "drivers/scanners/ROD4Scanner.h"
#include "pass/ConsoleOut.h"

#include <QCoreApplication>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    engine::SetConsoleSink([](std::string_view) {});
    if (size == 0)
        return 0;

    const bool left = data[0] & 1;
    scanners::ROD4Scanner scanner(left);
    scanner.setWaits(scanners::ScannerWaits::None());
    engine::SideGeometry geometry;
    geometry.isLeft = left;
    geometry.startBeam = 265;
    geometry.endBeam = 275;
    geometry.offset = left ? -1708 : 1708;
    geometry.height = 5000;
    geometry.background.assign(10, 5000);
    scanner.applyRecordedGeometry(geometry);
    scanner.startMeasuring();
    scanner.processTelegram(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    engine::ScanProfile profile;
    scanner.copyCurrentProfile(profile);
    return 0;
}
