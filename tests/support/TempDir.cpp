/*
 * WorkingDir makes a temporary folder the process's working directory while it lives and restores
 * the previous one when it is destroyed. WriteFile creates any missing parent folders before it
 * writes, and write resolves a name inside the folder first.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

namespace testsupport {

WorkingDir::WorkingDir() : previous_(QDir::currentPath())
{
    // EXPECT rather than ASSERT: an invalid folder fails the test, but the constructor still
    // finishes.
    EXPECT_TRUE(dir_.isValid());
    // KESTRAN_KEEP_TEST_DIRS=1 keeps the folder (recorded passes, settings) for a look after a failure.
    if (qEnvironmentVariableIntValue("KESTRAN_KEEP_TEST_DIRS") == 1) {
        dir_.setAutoRemove(false);
        std::fprintf(stderr, "test folder kept: %s\n", qPrintable(dir_.path()));
    }
    QDir::setCurrent(dir_.path());
}

WorkingDir::~WorkingDir()
{
    QDir::setCurrent(previous_);
}

void WorkingDir::write(const QString& name, const QByteArray& content) const
{
    WriteFile(file(name), content);
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // An ASSERT here returns from WriteFile only; the calling test goes on, marked as failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

} // namespace testsupport
