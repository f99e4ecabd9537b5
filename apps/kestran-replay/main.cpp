// kestran-replay: evaluates recorded passes without a lane, as the station's offline test does.
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "pass/ConsoleOut.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Printed to standard output for help, to standard error after an argument error.
constexpr const char* kUsage = "usage: kestran-replay [--mode N] [--kingpin] [--measure-start 0|1] "
                               "[--front-reference MM] [--limit MMPS] "
                               "[--waits] [--images DIR] [--json] PATH...";

// An unset optional leaves the engine's own value, except mode, which falls back per pass, and
// measureStart, which is handed over as it is.
struct Options
{
    std::optional<int> mode;
    bool kingpin = false;
    std::optional<int> measureStart;
    std::optional<int> frontReference;
    std::optional<float> limit;
    // Off by default: the engine runs with ProcessWaits::None() unless --waits is given.
    bool waits = false;
    QString imageDirectory;
    bool json = false;
    QStringList paths;
};

// Usage errors exit with 2, while a pass whose files cannot be read makes the run exit with 1.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "kestran-replay: %s\n%s\n", message.c_str(), kUsage);
    return 2;
}

// value is written even when the text does not parse (then 0), so callers must test the result.
bool parseInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// Returns an error text, or an empty one when the arguments are good.
std::string parseArguments(const QStringList& args, Options& o)
{
    // There is no command word. Arguments not starting with "--" are pass paths, so "-x" becomes a
    // path rather than an unknown option.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        QString v;
        int n = 0;
        if (a == "--mode") {
            if (!value(v) || !parseInt(v, n) || !engine::IsMeasureMode(n))
                return "--mode needs a measurement mode (0-8 or 15)";
            o.mode = n;
        } else if (a == "--kingpin") {
            o.kingpin = true;
        } else if (a == "--measure-start") {
            // Only 0 and 1 are accepted; "2" is an error.
            if (!value(v) || !parseInt(v, n) || (n != 0 && n != 1))
                return "--measure-start needs 0 or 1";
            o.measureStart = n;
        } else if (a == "--front-reference") {
            if (!value(v) || !parseInt(v, n))
                return "--front-reference needs a distance in mm";
            o.frontReference = n;
        } else if (a == "--limit") {
            bool ok = false;
            // The limit is stored before the test. NaN and infinity are rejected, but negative
            // speeds pass.
            if (!value(v) || (o.limit = v.toFloat(&ok), !ok) || !std::isfinite(*o.limit))
                return "--limit needs a speed in mm/s";
        } else if (a == "--waits") {
            o.waits = true;
        } else if (a == "--images") {
            if (!value(o.imageDirectory))
                return "--images needs a directory";
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "-h" || a == "--help") {
            return "help";
        } else if (a.startsWith("--")) {
            return "unknown option " + a.toStdString();
        } else {
            // Paths are kept and later evaluated in the order given.
            o.paths << a;
        }
    }
    if (o.paths.isEmpty())
        return "no pass given";
    return {};
}

// Human-readable form of a report. The status word prefers "complete" over "file read failed".
void printTable(const engine::PassReport& r)
{
    std::printf("%s (mode %d): %s\n", qPrintable(r.path), r.mode,
                r.scanComplete     ? "complete"
                : r.fileReadFailed ? "file read failed"
                                   : "not complete");
    for (const QString& e : r.events)
        std::printf("  %s\n", qPrintable(e));
    // The dimension and image line only appears for complete passes; the outline, speed, kingpin
    // and profile line always does.
    if (r.scanComplete)
        std::printf("  length %d  width %d  height %d  left fender %d  right fender %d  cargo box %d x %d\n"
                    "  image %s\n",
                    r.length, r.width, r.height, r.leftfender, r.rightfender, r.cargoboxwidth,
                    r.cargoboxlength, r.imagename.c_str());
    std::printf(
        "  outline %g x %g x %g  front length %d  speeds %g / %g mm/s  kingpin %d (span %d)  profiles "
        "%d / %d\n",
        double(r.outlineWidth), double(r.outlineHeight), double(r.outlineLength), r.frontLength,
        double(r.leftMaxSpeed), double(r.rightMaxSpeed), r.kingpinPosition, r.kingpinSpan, r.leftProfiles,
        r.rightProfiles);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    const std::string error = parseArguments(app.arguments(), options);
    if (error == "help") {
        std::printf("%s\n", kUsage);
        return 0;
    }
    if (!error.empty())
        return usageError(error);

    // Standard output carries the results; the engine's own messages go to standard error.
    engine::SetConsoleSink([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    });

    // One engine evaluates every path. Waits, kingpin, start override, front reference, limit and
    // image directory are set once for all of them.
    engine::Kestran kestran;
    if (!options.waits)
        kestran.SetWaits(engine::ProcessWaits::None());
    kestran.SetKingpinEnabled(options.kingpin);
    // Passed even when unset, as an empty optional.
    kestran.SetMeasureStartOverride(options.measureStart);
    if (options.frontReference)
        kestran.SetFrontReference(*options.frontReference);
    if (options.limit)
        kestran.SetSpeedLimit(*options.limit);
    // Pictures only on request: without --images the folder is empty and nothing is drawn.
    kestran.SetImageDirectory(options.imageDirectory);

    // Only a pass whose files could not be read makes the status 1. An incomplete pass still
    // leaves it at 0.
    int status = 0;
    for (const QString& path : options.paths) {
        // The mode is taken from --mode for every path, else from the pass's directory, else 0.
        kestran.SetMeasureMode(options.mode.value_or(engine::ModeFromPassDirectory(path).value_or(0)));
        engine::PassReport report = engine::EvaluatePass(kestran, engine::PassPrefixFromPath(path));
        report.path = path;
        if (report.fileReadFailed)
            status = 1;
        if (options.json)
            std::printf("%s\n", engine::PassReportToJson(report).c_str());
        else
            printTable(report);
        // Flushed per pass, so results appear while later passes are still being evaluated.
        std::fflush(stdout);
    }
    return status;
}
