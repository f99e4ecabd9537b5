/*
 * Starts lanesim subcommands from the build tree and waits for their first line, then stops them
 * with SIGTERM and hands the exit status to the tests.
 */
#include "LanesimProcess.h"

#include "sys/Clock.h"

#include <gtest/gtest.h>

namespace lanesimtest {

bool StartServing(QProcess& process, const QStringList& arguments, const QByteArray& ready)
{
    process.start(kLanesim, arguments);
    if (!process.waitForStarted(5000))
        return false;
    const QByteArray expected =
        ready.isEmpty() ? "lanesim " + arguments.first().toLatin1() + ": serving on" : ready;
    const double deadline = sys::Now() + 5.0;
    while (sys::Now() < deadline) {
        // Only the first line is checked: if it lacks the expected text, the start fails at once.
        if (process.canReadLine() || process.waitForReadyRead(100))
            return process.readLine().contains(expected);
        if (process.state() != QProcess::Running)
            return false;
    }
    return false;
}

int Terminate(QProcess& process)
{
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(5000));
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace lanesimtest
