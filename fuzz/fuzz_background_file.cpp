// Any bytes as a side scanner's background file, then a scan tested against what was loaded.
#include "FuzzFile.h"
#include "drivers/scanners/ROD4Scanner.h"
#include "pass/ConsoleOut.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // These are static so one application object and one temporary folder serve the whole run;
    // each input only rewrites the file.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FuzzFile file("Left.bkg");
    // Console output is discarded.
    engine::SetConsoleSink([](std::string_view) {});

    scanners::ROD4Scanner scanner(true);
    scanner.setWaits(scanners::ScannerWaits::None());
    // A scan is tested only when the background loaded; its ranges rise by 7 per beam, so beam 3
    // reads 1021.
    if (scanner.loadBackground(file.write(data, size))) {
        Leuze::ROD4::ScanTelegram telegram;
        telegram.block.beams.resize(size_t(scanner.beamCount()));
        for (size_t i = 0; i < telegram.block.beams.size(); ++i)
            telegram.block.beams[i].range = uint16_t(1000 + 7 * i);
        scanner.detectObject(telegram, 2);
    }
    return 0;
}
