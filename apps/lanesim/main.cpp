// lanesim: the simulated lane. Subcommands record passes and (in other files) run device twins.
#include "Commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

namespace {

const std::map<QString, std::function<int(const QStringList&)>>& subcommands()
{
    static const std::map<QString, std::function<int(const QStringList&)>> table = {
        {QStringLiteral("record"), RecordCommand},
    };
    return table;
}

int usage(FILE* out)
{
    std::fprintf(out, "usage: lanesim SUBCOMMAND [options]\nsubcommands:");
    for (const auto& entry : subcommands())
        std::fprintf(out, " %s", qPrintable(entry.first));
    std::fprintf(out, "\n");
    return out == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2)
        return usage(stderr);
    const QString name = args[1];
    if (name == "-h" || name == "--help")
        return usage(stdout);
    const auto it = subcommands().find(name);
    if (it == subcommands().end()) {
        std::fprintf(stderr, "lanesim: unknown subcommand %s\n", qPrintable(name));
        return usage(stderr);
    }
    return it->second(args.mid(2));
}
