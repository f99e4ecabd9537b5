#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace testsupport {

WorkingDir::WorkingDir() : previous_(QDir::currentPath())
{
    EXPECT_TRUE(dir_.isValid());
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
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

} // namespace testsupport
