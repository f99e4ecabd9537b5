// lanesim updater: the station's updater as far as the station sees it, a program listening on a local
// port for the hand-over.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "sys/Fd.h"
#include "sys/Poll.h"
#include "sys/Tcp.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Printed to stdout on --help, and after every usage error on stderr. It also documents the JSON
// lines that the accept loop prints.
constexpr const char* kUsage =
    "usage: lanesim updater [--listen ADDR:PORT] [--once]\n"
    "\n"
    "  --listen ADDR:PORT  loopback address to listen on for the station's hand-over (default "
    "127.0.0.1:6665)\n"
    "  --once              end after the first hand-over (its connection closed, or 2 s after it came)\n"
    "\n"
    "Prints {\"event\":\"ready\",\"listen\":\"ADDR:PORT\"} once listening, then per connection\n"
    "{\"event\":\"handover\"} and, when the station sent text, {\"event\":\"message\",\"text\":\"...\"}.\n";

// Set only by the signal handler. Receive checks it every 50 ms round and the accept loop after
// each 200 ms wait, so a signal ends either one within about one round. It is atomic so the
// handler's write is seen by those loops.
std::atomic<bool> gStop{false};

extern "C" void OnUpdaterSignal(int)
{
    gStop = true;
}

// Prints the message, then the offending value, then the usage text. The value is printed with
// %.*s and its size, so the empty default adds nothing. Returns 2, the exit status for a bad
// command line.
int UsageError(const char* message, std::string_view value = {})
{
    std::fprintf(stderr, "lanesim updater: %s%.*s\n%s", message, int(value.size()), value.data(), kUsage);
    return 2;
}

void PrintLine(const std::string& line)
{
    // The flush after every line lets a reader on a pipe see each event as it happens, instead of
    // when the buffer fills.
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// JSON string contents: printable ASCII as it is, anything else escaped.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        // A quote and a backslash are printable, but inside a JSON string they still need a
        // backslash in front of them.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        }
    }
    return out;
}

// Reads what the station sends until it closes the connection or `ms` pass.
std::string Receive(int fd, int ms)
{
    std::string text;
    // `waited` grows by 50 for each round, not by the real time spent. The loop therefore runs at
    // most ms/50 rounds (40 for 2000), and rounds that read data end sooner than 50 ms.
    for (int waited = 0; waited < ms && !gStop; waited += 50) {
        if (sys::WaitReadable(fd, 50) != sys::WaitResult::Ready)
            continue;
        char buffer[256];
        const sys::IoResult r = sys::ReceiveSome(fd, buffer, sizeof buffer);
        // Any status other than Done or WouldBlock ends the read before the time runs out. Text
        // gathered so far is still returned.
        if (r.status == sys::IoStatus::Done)
            text.append(buffer, size_t(r.count));
        else if (r.status != sys::IoStatus::WouldBlock)
            break;
    }
    return text;
}

} // namespace

// main passes argv from the subcommand's name on, so options start at index 1. Returns 0 after
// help or a normal end, 2 on a usage error, and 1 when it cannot listen.
int RunUpdaterCommand(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    int port = 6665;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--once") {
            once = true;
            continue;
        }
        // Every option except --help and --once takes a value. A last argument without a following
        // value is reported as missing value or unknown option, whether it is known or not.
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: ", arg);
        const std::string_view value = argv[++i];
        if (arg == "--listen") {
            const std::optional<lanesim::Endpoint> endpoint = lanesim::ParseEndpoint(value);
            if (!endpoint || !endpoint->address.starts_with("127."))
                return UsageError("--listen wants a loopback ADDR:PORT, not ", value);
            address = std::string(endpoint->address);
            port = endpoint->port;
        } else {
            return UsageError("unknown option: ", arg);
        }
    }

    std::string error;
    sys::UniqueFd listener = sys::ListenTcp(address, uint16_t(port), 4, error);
    if (!listener.valid()) {
        std::fprintf(stderr, "lanesim updater: cannot listen on %s:%d: %s\n", address.c_str(), port,
                     error.c_str());
        return 1;
    }
    // The handlers are installed after listening succeeds and before "ready" is printed. A caller
    // that waits for the ready line can therefore stop the program with SIGINT or SIGTERM.
    std::signal(SIGINT, OnUpdaterSignal);
    std::signal(SIGTERM, OnUpdaterSignal);
    PrintLine("{\"event\":\"ready\",\"listen\":\"" + address + ":" + std::to_string(port) + "\"}");
    while (!gStop) {
        if (sys::WaitReadable(listener.get(), 200) != sys::WaitResult::Ready)
            continue;
        sys::UniqueFd connection = sys::AcceptTcp(listener.get());
        if (!connection.valid())
            continue;
        // "handover" is printed as soon as a connection is accepted. "message" follows only if
        // Receive got at least one byte within 2000 ms.
        PrintLine("{\"event\":\"handover\"}");
        const std::string text = Receive(connection.get(), 2000);
        if (!text.empty())
            PrintLine("{\"event\":\"message\",\"text\":\"" + Escaped(text) + "\"}");
        // With --once the loop ends after the first accepted connection, whether or not that
        // connection sent any text.
        if (once)
            break;
    }
    return 0;
}
