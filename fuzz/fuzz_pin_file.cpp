// Any bytes as a light-curtain recording.
#include "FuzzFile.h"
#include "engine/Kestran.h"
#include "pass/ConsoleOut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the application and the recording file are made once and reused by every input.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FuzzFile file("Pin.rec");
    // Engine console lines are dropped, not printed.
    engine::SetConsoleSink([](std::string_view) {});

    engine::Kestran kestran;
    kestran.ReadPinFile(file.write(data, size));
    return 0;
}
