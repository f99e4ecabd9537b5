// The result file against golden GBK files, and how it is replaced.
#include "remote/ResultFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace remote;

namespace {

// An unreadable or missing file yields an empty array, which the callers turn into a failed check
// rather than a silent match against empty text.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray GoldenFile(const char* name)
{
    // The golden files are read as raw bytes, so the comparison covers the GBK encoding and the
    // line ends as well as the text.
    return ReadAll(QStringLiteral(KESTRAN_TEST_DATA "/") + QLatin1String(name));
}

// All three verdicts are set to 1, and any field not assigned here keeps its ResultFields default.
ResultFields Truck()
{
    ResultFields f;
    f.length = QStringLiteral("9012");
    f.width = QStringLiteral("2496");
    f.height = QStringLiteral("3510");
    f.standardLength = QStringLiteral("9000");
    f.standardWidth = QStringLiteral("2500");
    f.standardHeight = QStringLiteral("3500");
    f.lengthVerdict = f.widthVerdict = f.heightVerdict = 1;
    f.axisDis1 = QStringLiteral("4500");
    f.axisDis2 = QStringLiteral("1300");
    return f;
}

TEST(ResultFile, MatchesGoldenGbkFiles)
{
    ResultFields zero;
    zero.length = QStringLiteral("9012");     // against an empty standard: inf
    zero.standardWidth = QStringLiteral("0"); // nothing against 0: nan
    zero.height = QStringLiteral("3400");
    zero.standardHeight = QStringLiteral("3500");
    zero.widthVerdict = 1;

    const struct
    {
        const char* golden;
        ResultFields fields;
    } cases[] = {{"truck.flag", Truck()}, {"zero-standard.flag", zero}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const QByteArray golden = GoldenFile(c.golden);
        // Checking for an empty golden first makes a missing data file fail plainly instead of
        // being compared with the produced text.
        ASSERT_FALSE(golden.isEmpty());
        EXPECT_EQ(ResultFileText(c.fields), golden);
    }
}

TEST(ResultFile, WritesDeviationsInSinglePrecisionGeneralNotation)
{
    const struct
    {
        const char* measured;
        const char* standard;
        const char* text;
    } cases[] = {
        {"10090", "10000", "0.9"},
        {"10120", "10000", "1.2"},
        {"9000", "9000", "0"},
        {"3400", "3500", "-2.85714"},
        {"4501", "4500", "0.0222222"},
        {"1", "100000", "-99.999"},
        {"3", "0.0001", "2.9999e+06"}, // float: 0.0001 is not exact
        {"9012", "0", "inf"},
        {"-5", "", "-inf"},
        {"", "", "nan"},
        {"abc", "9000", "-100"}, // a malformed text counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.measured) + " against " + c.standard);
        // The expected texts follow (measured - standard) / standard * 100 in percent: 3400
        // against 3500 gives -100 / 3500 * 100 = -2.857142..., written as -2.85714 with six
        // significant digits, and "abc" against 9000 gives (0 - 9000) / 9000 * 100 = -100.
        EXPECT_EQ(DeviationText(QString::fromUtf8(c.measured), QString::fromUtf8(c.standard)).toStdString(),
                  c.text);
    }
}

TEST(ResultFile, ReplacesTheFileOfThePreviousVehicle)
{
    QTemporaryDir folder;
    ResultFields first = Truck();
    // The first write leaves a TestResult.flag in place, so the second write has to replace an
    // existing file rather than create one.
    ASSERT_TRUE(WriteResultFile(folder.path(), first).written);
    ResultFields second = Truck();
    second.length = QStringLiteral("12000");
    const ResultFileWrite w = WriteResultFile(folder.path(), second);
    ASSERT_TRUE(w.written) << w.error.toStdString();
    EXPECT_EQ(w.path, QDir(folder.path()).filePath(QStringLiteral("TestResult.flag")));
    EXPECT_EQ(ReadAll(w.path), ResultFileText(second));
    // Nothing but the result file: the temporary file was renamed, not left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"TestResult.flag"});
}

TEST(ResultFile, ReportsAFolderItCannotWriteIn)
{
    QTemporaryDir dir;
    // A regular file where the folder should be: not writable even for root, which tests run as.
    const QString notAFolder = dir.filePath(QStringLiteral("command"));
    // Because a regular file stands at this path, creating the result file inside it cannot
    // succeed whatever the permissions.
    testsupport::WriteFile(notAFolder, "x");
    // A folder that does not exist is expected to be reported, not created.
    const ResultFileWrite missing = WriteResultFile(dir.filePath(QStringLiteral("absent")), Truck());
    const ResultFileWrite blocked = WriteResultFile(notAFolder, Truck());
    for (const ResultFileWrite& w : {missing, blocked}) {
        EXPECT_FALSE(w.written);
        EXPECT_FALSE(w.error.isEmpty());
    }
    // EXPECT_STREQ compares the C strings byte by byte, so the constant has to hold exactly the
    // bytes of this literal.
    EXPECT_STREQ(kResultFileUnwritable, "系统无法写入测量结果数据！");
}

} // namespace
