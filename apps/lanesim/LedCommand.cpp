// lanesim led: a simulated serial LED screen on a pseudo-terminal until interrupted, printing every
// line it shows.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/SerialTwinCommand.h"
#include "twins/LedTwin.h"

#include <QJsonDocument>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: lanesim led --pty PATH\n"
    "\n"
    "  --pty PATH   the link through which the station opens the screen's serial port\n"
    "\n"
    "Standard output: one JSON line per frame shown,\n"
    "  {\"event\":\"led\",\"line\":1|2,\"text\":...,\"blank\":...,\n"
    "   \"area\":[x,y,w,h],\"mode\":M,\"params\":[a,b,c,d]}\n"
    "and {\"event\":\"led-error\",\"error\":...} per broken frame.\n";

int UsageError(const char* message, std::string_view value = "")
{
    std::fprintf(stderr, "lanesim led: %s%.*s\n%s", message, int(value.size()), value.data(), kUsage);
    return 2;
}

} // namespace

int RunLedCommand(int argc, char** argv)
{
    std::string link;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: ", arg);
        const std::string_view value = argv[++i];
        if (arg == "--pty")
            link = std::string(value);
        else
            return UsageError("unknown option: ", arg);
    }
    if (link.empty())
        return UsageError("--pty is required");
    twins::LedTwin twin([](const QJsonObject& report) {
        lanesim::PrintLine(QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString());
    });
    return lanesim::ServeSerialTwin(twin, link, "led", "two lines");
}
