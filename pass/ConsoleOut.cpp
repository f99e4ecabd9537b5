/*
 * Sends engine text lines to a replaceable sink, or to standard output with a newline and flush
 * when no sink is set.
 */
#include "pass/ConsoleOut.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

std::mutex sinkMutex;
ConsoleSink& sinkStorage()
{
    static ConsoleSink sink;
    return sink;
}

} // namespace

void SetConsoleSink(ConsoleSink sink)
{
    std::lock_guard lock(sinkMutex);
    sinkStorage() = std::move(sink);
}

void ConsoleOut(std::string_view line)
{
    // The lock is held across the sink call, so a sink is never replaced partway through a line.
    std::lock_guard lock(sinkMutex);
    if (sinkStorage()) {
        sinkStorage()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace engine
