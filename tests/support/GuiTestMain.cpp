// Test entry for widget and GL tests: a QApplication, with the GL format the views need asked for before
// it exists (a 2.1 compatibility profile with a depth buffer; fixed-function drawing needs it).
#include <QApplication>
#include <QSurfaceFormat>
#include <gtest/gtest.h>

// The D-Bus library that the platform's accessibility bridge loads keeps one buffer until the process ends;
// the leak checker of the sanitizer build is told so, and reports everything else.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    // Listing the tests (CMake does it when it builds them) needs no display.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--gtest_list_tests") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
