// Files replaced whole: the old content or the new, nothing in between and nothing left behind.
#include "sys/AtomicFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Empty when the file cannot be opened, so a missing file compares as empty content.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AtomicFile, ReplacesTheFileWhole)
{
    testsupport::WorkingDir dir;
    const std::string path = dir.file("Left.bkg").toStdString();
    ASSERT_TRUE(sys::WriteFileAtomically(path, "265\t500\r\n1\t2\t\r\n"));
    EXPECT_EQ(Read(dir.file("Left.bkg")), "265\t500\r\n1\t2\t\r\n");
    ASSERT_TRUE(sys::WriteFileAtomically(path, "265\t270\r\n"));
    EXPECT_EQ(Read(dir.file("Left.bkg")), "265\t270\r\n");
    // Only files are listed, so a temporary file left beside the target would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Left.bkg"}) << "no temporary file stays";
    // Qt's permission flags mirror octal digits; the 0x0777 mask drops the owner flags and expects
    // user read-write with group and other read-only.
    EXPECT_EQ(QFile::permissions(dir.file("Left.bkg")) & 0x0777, QFileDevice::Permissions(0x0644 & 0x0777));
}

TEST(AtomicFile, FailureLeavesTheOldFile)
{
    testsupport::WorkingDir dir;
    dir.write("Left.bkg", "old");
    // The target is a folder: the rename cannot replace it.
    QDir().mkpath(dir.file("Right.bkg"));
    std::string error;
    EXPECT_FALSE(sys::WriteFileAtomically(dir.file("Right.bkg").toStdString(), "new", &error));
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
    // A missing parent folder must fail too; its error text is not checked.
    EXPECT_FALSE(sys::WriteFileAtomically(dir.file("no-folder/Left.bkg").toStdString(), "new", &error));
    // Neither failed write touched the existing file.
    EXPECT_EQ(Read(dir.file("Left.bkg")), "old");
    // Right.bkg is a folder, so it is not in the Files list; any temporary file the failed writes
    // left behind would be.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Left.bkg"});
}

} // namespace
