// Test entry for widget and GL tests: a QApplication, with the GL format the views need asked for before
// it exists (a 2.1 compatibility profile with a depth buffer; fixed-function drawing needs it).
#include "views/GLFormat.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <optional>

// The D-Bus library that the platform's accessibility bridge loads keeps one buffer until the process ends;
// the leak checker of the sanitizer build is told so, and reports everything else.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    // Listing the tests (CTest does it at build time, where there is no display) runs none of them.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    views::SetDefaultGLFormat();
    // Mesa's software driver is unloaded before the leak checker of the sanitizer build runs, and the
    // blocks its globals still point to would be reported as leaks of an unknown module: it stays loaded,
    // drawing on the test's own thread (worker threads still running at the exit upset the leak checker).
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "0");
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    // Without a desktop session libdbus would try to launch a session bus for the platform's services
    // (and leaks doing so): the tests get none.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestran-tests-have-no-session-bus");
    std::optional<QApplication> app;
    if (!listing)
        app.emplace(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
