// Any bytes as a side-scanner file: read, fill and run every analysis on what was read.
#include "FuzzFile.h"
#include "engine/Kestran.h"
#include "pass/ConsoleOut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FuzzFile file("1.rec");
    engine::SetConsoleSink([](std::string_view) {});

    engine::Kestran kestran;
    kestran.SetWaits(engine::ProcessWaits::None());
    // The result pictures are drawn by the GL driver, not parsed; they would only slow every input.
    kestran.SetImageDirectory(QString());
    kestran.SetMeasureStartOverride(0);
    if (!kestran.ReadSideFile(file.write(data, size)))
        return 0;
    kestran.FillMissingDistances();
    kestran.TrimMirrorProfiles();
    kestran.MarkMirrorZone(true);
    kestran.MarkMirrorZone(false);
    kestran.MarkCarMirrorZone();
    kestran.ComputeOutline(size % 2 == 0);
    kestran.AnalyseSideBoards(2);
    kestran.AnalyseCargoFloor();
    kestran.AnalyseBoxTrailer(2);
    kestran.AnalyseFlatTrailer(2, 500);
    kestran.AnalyseStakeTrailer();
    return 0;
}
