// kestran-replay as an integrator runs it: real binary, real files, exit status and output.
#include "../engine/PassFiles.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using testpass::Ranges;
using testpass::SideFile;

namespace {

// Outcome of one kestran-replay run: the exit code and the raw bytes of standard output and
// standard error. Replay always fills in the exit code, so the -1 default never reaches an
// assertion.
struct ToolRun
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the binary at KESTRAN_REPLAY with workingDirectory as its current folder, so relative pass
// paths and the settings file resolve inside the test's folder. It waits up to 30 s, and the
// outputs are read only after that wait.
ToolRun Replay(const QStringList& args, const QString& workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(KESTRAN_REPLAY, args);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Writes one pass under prefix: the right side as "0.rec" with offset 1708 and the left side as
// "1.rec". Each side gets 20 scans 0.04 s apart, whose second value falls by 40 per scan from 9000
// to 8240. That is 760 over 0.76 s, the 760 length the JSON test expects and the 1000 mm/s speed
// the settings test relies on.
void WritePass(const testsupport::WorkingDir& dir, const QString& prefix)
{
    SideFile left, right;
    left.end = right.end = 275;
    right.isLeft = false;
    right.offset = 1708;
    for (int i = 0; i < 20; ++i) {
        left.scan(100.0 + i * 0.04, 9000 - 40 * i, Ranges(10, 3000));
        right.scan(100.0 + i * 0.04, 9000 - 40 * i, Ranges(10, 3000));
    }
    dir.write(prefix + "0.rec", right.bytes());
    dir.write(prefix + "1.rec", left.bytes());
}

// Parses one output line. Invalid JSON gives an empty object, so field checks then fail instead of
// crashing.
QJsonObject Line(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

} // namespace

// The argument lists are: none at all, mode 9, an unknown option, --measure-start 2, and --limit
// with no value. Each must exit 2, print nothing on standard output, and start its standard error
// with the program name.
TEST(ReplayTool, UsageErrorsExitWithTwo)
{
    testsupport::WorkingDir dir;
    for (const QStringList& args :
         {QStringList{}, QStringList{"--mode", "9", "x$"}, QStringList{"--bogus", "x$"},
          QStringList{"--measure-start", "2", "x$"}, QStringList{"--limit"}}) {
        const ToolRun run = Replay(args, dir.path());
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("kestran-replay: "));
    }
}

// One readable pass named by its "1.rec" file and one prefix with no files. Exit 1 reports the
// failed pass, yet both passes still get a JSON line, in argument order.
TEST(ReplayTool, EvaluatesPassesAndReportsUnreadableOnes)
{
    testsupport::WorkingDir dir;
    WritePass(dir, "Datas/6/R20260101_120000$");
    const ToolRun run =
        Replay({"--json", "Datas/6/R20260101_120000$1.rec", "Datas/6/R20260101_130000$"}, dir.path());
    EXPECT_EQ(run.status, 1);
    // trimmed drops the final newline, so split yields exactly one entry per pass.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);

    const QJsonObject good = Line(lines[0]);
    EXPECT_EQ(good["path"].toString(), "Datas/6/R20260101_120000$1.rec");
    EXPECT_TRUE(good["ok"].toBool());
    EXPECT_EQ(good["mode"].toInt(), 6); // from the pass's directory
    // 760 = 9000 - 8240, the span of the second column WritePass writes.
    EXPECT_EQ(good["length"].toInt(), 760);
    EXPECT_EQ(good["outline"].toObject()["length"].toDouble(), 760);
    EXPECT_EQ(good["leftProfiles"].toInt(), 20);
    EXPECT_TRUE(good["imagename"].toString().startsWith('{'));
    EXPECT_EQ(good["events"].toArray().last().toString(), QString::fromUtf8("Processing:计算尺寸完成！"));

    // The pass that could not be read still gets a line with its events, but no length and a read
    // error on standard error.
    const QJsonObject bad = Line(lines[1]);
    EXPECT_FALSE(bad["ok"].toBool());
    EXPECT_EQ(bad["events"].toArray(), QJsonArray({"VehicleOut", "FileReadFailed"}));
    EXPECT_FALSE(bad.contains("length"));
    EXPECT_TRUE(run.err.contains("can not open the file"));
}

TEST(ReplayTool, CommandLineOverridesTheSettings)
{
    testsupport::WorkingDir dir;
    WritePass(dir, "R$");
    // 1000 mm/s passes the default limit but not a limit of 500.
    dir.write("RAR4ezerIdarav.ini", "[LED]\nLimitVelocity=2000\n");
    // Both options win over the file: the 2000 limit is replaced by 500, so the 1000 mm/s pass
    // ends in over-speed, and mode 3 is reported.
    ToolRun run = Replay({"--json", "--limit", "500", "--mode", "3", "R$"}, dir.path());
    EXPECT_EQ(run.status, 0);
    QJsonObject result = Line(run.out);
    EXPECT_EQ(result["mode"].toInt(), 3);
    EXPECT_EQ(result["events"].toArray().last().toString(), "VehicleSpeedIsOverSpeed");

    // With no --limit, the file's own 500 gives the same over-speed event, so the setting is read
    // when no option replaces it.
    dir.write("RAR4ezerIdarav.ini", "[LED]\nLimitVelocity=500\n");
    run = Replay({"--json", "R$"}, dir.path());
    EXPECT_EQ(Line(run.out)["events"].toArray().last().toString(), "VehicleSpeedIsOverSpeed");

    // Without --json the output is a table headed by the prefix and its mode, 0 here with no
    // --mode given.
    run = Replay({"R$"}, dir.path()); // the readable table
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith("R$ (mode 0)"));
}
