// lanesim platform: the supervision platform's web service on a loopback address until interrupted.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "twins/PlatformTwin.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: lanesim platform [--listen ADDR:PORT] [--vehicles FILE] [--time TEXT] [--fault FAULT]...\n"
    "\n"
    "  --listen ADDR:PORT  loopback address to serve on (default 127.0.60.8:9080; port 0 takes a free one)\n"
    "  --vehicles FILE     JSON: an array of vehicles (objects of 18R03 element names and texts, e.g.\n"
    "                      {\"jylsh\":…,\"hphm\":…,\"hpzl\":…,\"cllx\":…,\"cwkc\":…,\"jyxm\":\"M1,M2\"})\n"
    "  --time TEXT         the server time of every answer (default: the local time now)\n"
    "  --fault FAULT       NAME[@TARGET], TARGET an operation (getSerTime) or document (18R03):\n"
    "                      http500     HTTP 500 with an HTML page\n"
    "                      soap-fault  HTTP 500 with a SOAP fault\n"
    "                      hang        the request is read and never answered\n"
    "                      malformed   the answer document is not well-formed\n"
    "                      empty       the answer document is empty\n"
    "                      code:C      the answer document carries code C\n"
    "                      bad-time    the server time is garbled\n"
    "                      servertime  getSerTime answers a SOAP fault\n"
    "\n"
    "Standard output: the line \"lanesim platform: serving on ADDR:PORT (endpoint URL)\", then one JSON\n"
    "line per request. Standard input takes \"fault FAULT\" (adds one), \"clear\" (no faults) and "
    "\"quit\".\n";

// Prints the message and then the usage to standard error, and returns exit status 2.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "lanesim platform: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// A self-pipe. The signal handler writes to the write end, and the read end is watched by a
// QSocketNotifier, so quitting happens inside the event loop rather than inside the handler. Both
// ends stay -1 until pipe() succeeds.
int gSignalPipe[2] = {-1, -1};

extern "C" void OnPlatformSignal(int)
{
    const char byte = 1;
    // The handler calls only write(). A single byte is enough to wake the notifier, so the result
    // is ignored.
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// Writes one compact JSON object per line and flushes at once, so a reader on a pipe sees each
// line without delay.
void PrintLine(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonArray FaultTexts(const QList<twins::PlatformFault>& faults)
{
    QJsonArray texts;
    for (const twins::PlatformFault& f : faults)
        texts.append(f.text());
    return texts;
}

} // namespace

int RunPlatformCommand(int argc, char** argv)
{
    std::string address = "127.0.60.8";
    int port = 9080;
    QString vehiclesPath;
    QString time;
    QList<twins::PlatformFault> faults;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option except --help takes a value. An option in last place with nothing after it
        // is therefore reported this way, whether or not it is a known option.
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: " + std::string(arg));
        const std::string_view value = argv[++i];
        if (arg == "--listen") {
            const std::string text(value);
            // The port may be 0, which asks for a free one. The address is kept as text and is
            // only checked later, by QHostAddress.
            const std::size_t colon = text.rfind(':');
            const std::optional<long long> p = colon == std::string::npos
                                                   ? std::nullopt
                                                   : lanesim::Integer(text.substr(colon + 1), 0, 65535);
            if (!p)
                return UsageError("--listen wants ADDR:PORT, not " + text);
            address = text.substr(0, colon);
            port = int(*p);
        } else if (arg == "--vehicles") {
            // A file path is decoded with the local 8-bit encoding, while the time and fault texts
            // are decoded as UTF-8.
            vehiclesPath = QString::fromLocal8Bit(value.data(), qsizetype(value.size()));
        } else if (arg == "--time") {
            time = QString::fromUtf8(value.data(), qsizetype(value.size()));
        } else if (arg == "--fault") {
            const auto fault =
                twins::PlatformFault::Parse(QString::fromUtf8(value.data(), qsizetype(value.size())));
            if (!fault)
                return UsageError("unknown fault: " + std::string(value));
            faults.append(*fault);
        } else {
            return UsageError("unknown option: " + std::string(arg));
        }
    }

    // Qt is given only the program name, so the lanesim options already parsed are not passed on
    // to it. Qt requires appArgc and appArgv to outlive app.
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    QCoreApplication app(appArgc, appArgv);
    twins::PlatformTwin twin;
    if (!vehiclesPath.isEmpty()) {
        QString error;
        const auto vehicles = twins::PlatformTwin::ReadVehicles(vehiclesPath, &error);
        if (!vehicles)
            return UsageError(error.toStdString());
        twin.setVehicles(*vehicles);
    }
    twin.setServerTime(time);
    twin.setFaults(faults);
    QString error;
    const QHostAddress host(QString::fromStdString(address));
    // A null address is caught before listen is called, and the message then says "not an address"
    // instead of the listen error.
    if (host.isNull() || !twin.listen(host, quint16(port), &error)) {
        std::fprintf(stderr, "lanesim platform: cannot listen on %s:%d: %s\n", address.c_str(), port,
                     host.isNull() ? "not an address" : qPrintable(error));
        return 1;
    }
    // Each handled request is printed as one JSON line. The twin is the context object of the
    // connection.
    QObject::connect(&twin, &twins::PlatformTwin::requestHandled, &twin, &PrintLine);

    if (::pipe(gSignalPipe) != 0)
        return 1;
    struct sigaction action
    {
    };
    // The zero-initialised sigaction has no flags and an empty mask. SIGINT and SIGTERM both lead
    // to quit through the pipe.
    action.sa_handler = OnPlatformSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier stopSignal(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopSignal, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    // pending holds any partial line between reads. On end of input or a read error, the notifier
    // is disabled so it stops firing, and the service keeps running.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, n);
        qsizetype end;
        // Handles each complete line, trimmed. For example, "fault hang@18R03\n" adds one fault,
        // while blank lines are skipped.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            if (line == u"quit") {
                app.quit();
            } else if (line == u"clear") {
                faults.clear();
            } else if (line.startsWith(u"fault ")) {
                const auto fault = twins::PlatformFault::Parse(line.mid(6).trimmed());
                if (!fault) {
                    PrintLine({{QStringLiteral("event"), QStringLiteral("error")},
                               {QStringLiteral("line"), line},
                               {QStringLiteral("error"), QStringLiteral("unknown fault")}});
                    continue;
                }
                faults.append(*fault);
            } else {
                PrintLine({{QStringLiteral("event"), QStringLiteral("error")},
                           {QStringLiteral("line"), line},
                           {QStringLiteral("error"), QStringLiteral("unknown command")}});
                continue;
            }
            // Reached after quit, after clear and after a valid fault. The whole list kept here
            // replaces the twin's faults and is then echoed. Unknown commands and unknown faults
            // skip this step through continue.
            twin.setFaults(faults);
            PrintLine({{QStringLiteral("event"), QStringLiteral("faults")},
                       {QStringLiteral("faults"), FaultTexts(faults)}});
        }
    });

    // twin.port() is printed rather than the requested port, so a request for port 0 shows the
    // port that was actually chosen.
    std::printf("lanesim platform: serving on %s:%u (endpoint %s)\n", address.c_str(), unsigned(twin.port()),
                qPrintable(twin.endpoint()));
    std::fflush(stdout);
    return app.exec();
}
