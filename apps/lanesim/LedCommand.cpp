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

// Printed after every usage error and on --help. Each printed line shows one frame.
constexpr const char* kUsage =
    "usage: lanesim led --pty PATH\n"
    "\n"
    "  --pty PATH   the link through which the station opens the screen's serial port\n"
    "\n"
    "Standard output: one JSON line per frame shown,\n"
    "  {\"event\":\"led\",\"line\":1|2,\"text\":...,\"blank\":...,\n"
    "   \"area\":[x,y,w,h],\"mode\":M,\"params\":[a,b,c,d]}\n"
    "and {\"event\":\"led-error\",\"error\":...} per broken frame.\n";

} // namespace

int RunLedCommand(int argc, char** argv)
{
    lanesim::SerialTwinCommandLine line;
    // The lambda claims no extra option, so every argument beyond the shared ones is left to the
    // shared parser.
    const int status = lanesim::ParseSerialTwinCommandLine(
        argc, argv, "led", kUsage, [](std::string_view, std::string_view, std::string&) { return false; },
        line);
    if (status >= 0)
        return status;
    // The shared parser accepts vehicle options, but a screen has no use for them, so --kind is
    // rejected here.
    if (!line.vehicle.kind.empty())
        return lanesim::SerialTwinUsageError("led", kUsage, "a screen has no vehicle (--kind)");
    // Every report from the twin, shown frames and broken ones alike, goes out as one compact JSON
    // line on standard output.
    twins::LedTwin twin([](const QJsonObject& report) {
        lanesim::PrintLine(QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString());
    });
    return lanesim::ServeSerialTwin(twin, line.link, "led", "two lines");
}
