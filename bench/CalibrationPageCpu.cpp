// CPU time of the calibration page while it is open and nobody touches it (the schematic repaints
// every 50 ms): one JSON line with the percent of one core this process used over the window.
// bench/calibration-cpu.sh runs it on an X server of its own and adds the server's share.
//
// Usage: bench_calibration_page [--seconds N] [--screenshot FILE]
#include "ui/calibration/CalibrationPage.h"
#include "views/GLFormat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    views::SetDefaultGLFormat();
    QApplication app(argc, argv);

    double seconds = 10;
    QString screenshot;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--screenshot"))
            screenshot = args[i + 1];
    }

    // A station folder without settings: the page's own defaults.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    calibration::CalibrationPage page(nullptr);
    page.resize(1280, 700);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) {
        std::fprintf(stderr, "the page was not shown (no display?)\n");
        return 1;
    }
    QTest::qWait(2000); // start-up and the first frames

    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(int(seconds * 1000));
    const double cpu = cpuSeconds() - cpu0;
    const double elapsed = wall.elapsed() / 1000.0;
    std::printf("{\"seconds\":%.2f,\"cpuPercent\":%.2f}\n", elapsed, cpu / elapsed * 100);
    if (!screenshot.isEmpty())
        page.grab().save(screenshot);
    return 0;
}
