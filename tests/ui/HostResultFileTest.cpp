// The measuring cycle's result file for the control host: each value of the outline result lands on its
// own line of the file, which replaces the last vehicle's; a folder that cannot take it is a failure.
#include "ui/main/HostResultFile.h"
#include "remote/ResultFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(HostResultFile, WritesEveryValueInItsPlaceAndReplacesTheLastOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ui::HostResultFile file([&] { return folder.path(); });

    workflow::OutlineResult r;
    r.measuredLength = "9012";
    r.measuredWidth = "2496";
    r.measuredHeight = "3510";
    r.standardLength = "9000";
    r.standardWidth = "2500";
    r.standardHeight = "3500";
    // Distinct verdicts and axle texts: a value written on another's line shows.
    r.lengthVerdict = 0;
    r.widthVerdict = 1;
    r.heightVerdict = 0;
    r.measuredAxisDis = {"4500", "1310", "", "7"};
    ASSERT_TRUE(file.write(r));

    remote::ResultFields expected;
    expected.length = "9012";
    expected.width = "2496";
    expected.height = "3510";
    expected.standardLength = "9000";
    expected.standardWidth = "2500";
    expected.standardHeight = "3500";
    expected.lengthVerdict = 0;
    expected.widthVerdict = 1;
    expected.heightVerdict = 0;
    expected.axisDis1 = "4500";
    expected.axisDis2 = "1310";
    expected.axisDis4 = "7";
    const QString path = QDir(folder.path()).filePath(remote::kResultFileName);
    EXPECT_EQ(Read(path), remote::ResultFileText(expected));

    r.measuredLength = "4480";
    ASSERT_TRUE(file.write(r));
    expected.length = "4480";
    EXPECT_EQ(Read(path), remote::ResultFileText(expected));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{remote::kResultFileName})
        << "no temporary file left behind";
}

TEST(HostResultFile, AFolderThatCannotTakeItIsAFailure)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ui::HostResultFile file([&] { return folder.filePath("missing"); });
    EXPECT_FALSE(file.write(workflow::OutlineResult{}));
}

} // namespace
