// lanesim host: the lane control host, on loopback. It receives the station's status datagrams,
// sends its commands, writes the command file and reads the result file, step by step from a script
// or from standard input.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "sys/Wake.h"
#include "twins/HostTwin.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Printed after every usage error and on --help; the step grammar here is what ParseStep accepts.
constexpr const char* kUsage =
    "usage: lanesim host [--listen ADDR:PORT] [--station ADDR:PORT] [--lane ADDR:PORT] [--folder DIR]\n"
    "                    [--silence S] [--script FILE] [--step STEP]...\n"
    "\n"
    "  --listen ADDR:PORT   where the status datagrams come in: the station's V1.0/ServerIP and\n"
    "                       ServerPort (default 127.0.0.1:7788; port 0: any)\n"
    "  --station ADDR:PORT  where the commands go: the station's V1.0/LocalIP and LocalPort\n"
    "                       (default 127.0.0.1:9966)\n"
    "  --lane ADDR:PORT     lanesim serve's control socket, for \"lane\" steps (default 127.0.60.1:9100)\n"
    "  --folder DIR         the station's command folder, V1.0/CommandNetFilePath (default .)\n"
    "  --silence S          report a pause in the status datagrams this long (default 1)\n"
    "  --script FILE        run the steps of FILE, then exit: 0 when every step completed, 1 when one\n"
    "                       failed; --step adds one step after them. Without either the steps are\n"
    "                       read from standard input until \"quit\", SIGINT or SIGTERM\n"
    "\n"
    "Steps (one per line; \"#\" starts a comment line):\n"
    "  init | shutdown | background | new | save | back | next | close     commands 3 4 5 6 8 9 10 11\n"
    "  measure TYPE [CHECK [AXLE]]     command 7: TYPE three characters (H11), CHECK 0 in use / 1 new,\n"
    "                                  AXLE 0 ... 5 (index bytes, -128 ... 127 accepted)\n"
    "  raw [HEX...]                    any datagram (\"raw 07 4b 33\"; \"raw\" alone: an empty one)\n"
    "  cmdfile {JSON} | cmdfile none   write (GBK) or remove the command file; keys: serial newVehicle\n"
    "                                  plate plateType engineNo vin kind colour owner length width height\n"
    "                                  inspections mass axle1..axle4 boxLength boxWidth boxHeight\n"
    "                                  boardHeight, or the station's own keys\n"
    "  await COND... [within S]        a status datagram with every COND: FIELD=VALUE (also != < <= > >=),\n"
    "                                  FIELD state code serial length width height leftBoard rightBoard\n"
    "                                  boxWidth boxHeight boxLength mass axle1..axle4 (default 60 s)\n"
    "  await result [within S]         the result file, written since the last cmdfile\n"
    "  sleep S | lane LINE | quit\n"
    "\n"
    "Standard output: one JSON line per event: ready, status (on change, with gapMs, maxGapMs and the\n"
    "datagram count), silence, bad-status, result, sent, command-file, awaited, slept, lane, error,\n"
    "failed, done. Exit status: 0 done, 1 a step failed or the socket could not be bound, 2 usage.\n";

// Prints the message and the usage text, and returns 2, the usage exit status listed in the usage
// text.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "lanesim host: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Commands are taken and sent only on this machine.
bool LoopbackEndpoint(std::string_view text, bool anyPort, twins::LaneEndpoint& endpoint)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    const auto port = lanesim::Integer(text.substr(colon + 1), anyPort ? 0 : 1, 65535);
    endpoint.address = std::string(text.substr(0, colon));
    // The endpoint is filled even when the check fails; the caller then stops with a usage error,
    // so those values are never used.
    endpoint.port = port ? uint16_t(*port) : 0;
    return port && endpoint.address.rfind("127.", 0) == 0;
}

// Flushing after each line lets a reader on a pipe see every event as soon as it is printed.
void PrintLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The steps of a script file, each with its line number; an error text for the first bad line.
std::string ReadScript(const QString& path, std::vector<std::pair<int, twins::host::Step>>& steps)
{
    QFile file(path);
    // An unreadable script becomes an error text, which the caller reports as a usage error.
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read " + path.toStdString();
    int number = 0;
    while (!file.atEnd()) {
        // readLine keeps the trailing newline, and ParseStep gets the line as it is. Every line is
        // counted, blank and comment lines included, so the numbers in messages match the file.
        const QByteArray line = file.readLine();
        ++number;
        std::string error;
        auto step = twins::host::ParseStep(std::string_view(line.constData(), size_t(line.size())), error);
        // An empty result with no error is a line that holds no step, such as a comment, and is
        // skipped. An empty result with an error stops at that line.
        if (step)
            steps.emplace_back(number, std::move(*step));
        else if (!error.empty())
            return path.toStdString() + ":" + std::to_string(number) + ": " + error;
    }
    // An empty string means every line was read without error.
    return {};
}

} // namespace

int RunHostCommand(int argc, char** argv)
{
    twins::HostTwinOptions options;
    QString script;
    std::vector<std::string> extraSteps;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: " + std::string(arg));
        const std::string_view value = argv[++i];
        // One branch serves all three endpoints through a reference to the field being set; only
        // --listen may use port 0.
        if (arg == "--listen" || arg == "--station" || arg == "--lane") {
            twins::LaneEndpoint& e = arg == "--listen"    ? options.listen
                                     : arg == "--station" ? options.station
                                                          : options.lane;
            if (!LoopbackEndpoint(value, arg == "--listen", e))
                return UsageError(std::string(arg) + " wants a loopback ADDR:PORT (127.x.x.x), not " +
                                  std::string(value));
        } else if (arg == "--folder") {
            if (value.empty())
                return UsageError("--folder wants a folder");
            options.folder = std::string(value);
        } else if (arg == "--silence") {
            const auto s = lanesim::Decimal(value, 0.05, 3600);
            if (!s)
                return UsageError("--silence wants 0.05 ... 3600 seconds, not " + std::string(value));
            options.silenceS = *s;
        } else if (arg == "--script") {
            // The argument bytes are decoded in the local 8-bit encoding, so QFile opens the path
            // the user typed.
            script = QString::fromLocal8Bit(value.data(), qsizetype(value.size()));
        } else if (arg == "--step") {
            extraSteps.emplace_back(value);
        } else {
            return UsageError("unknown option: " + std::string(arg));
        }
    }

    std::vector<std::pair<int, twins::host::Step>> steps;
    if (!script.isEmpty()) {
        if (const std::string error = ReadScript(script, steps); !error.empty())
            return UsageError(error);
    }
    // --step steps run after all script steps, in the order given. A bad --step is reported as a
    // usage error.
    for (size_t k = 0; k < extraSteps.size(); ++k) {
        std::string error;
        auto step = twins::host::ParseStep(extraSteps[k], error);
        if (step)
            steps.emplace_back(-int(k + 1), std::move(*step)); // --step k: line -k
        else if (!error.empty())
            return UsageError("--step: " + error);
    }
    // Any script or --step means a fixed list of steps ending with an exit status; otherwise
    // standard input is read step by step.
    const bool scriptMode = !script.isEmpty() || !extraSteps.empty();

    // The application object is made only after parsing succeeds, and it lives until this function
    // returns, across the whole run.
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    // With SIGTTIN ignored, a run in a background process group does not stop when it reads
    // standard input; the read fails instead.
    std::signal(SIGTTIN, SIG_IGN);
    const int stopFd = sys::StopSignalFd();

    twins::HostTwin twin(options, PrintLine);
    std::string error;
    // A socket that cannot be opened exits with status 1, as the usage text states.
    if (!twin.Open(error)) {
        std::fprintf(stderr, "lanesim host: %s\n", error.c_str());
        return 1;
    }
    // The ready event is the twin's Description with "event":"ready" added, printed as one compact
    // JSON line before any step runs.
    QJsonObject ready = twin.Description();
    ready[QStringLiteral("event")] = QStringLiteral("ready");
    PrintLine(QJsonDocument(ready).toJson(QJsonDocument::Compact).toStdString());
    return scriptMode ? twin.RunScript(std::move(steps), stopFd) : twin.RunInteractive(stopFd, STDIN_FILENO);
}
