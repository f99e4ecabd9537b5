// Runs the built kestran-station and inspects what it leaves with the sqlite3 command-line tool.
#include "render/Jpeg.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Outcome of one kestran-station run. Both outputs are decoded as UTF-8 so that Chinese messages
// compare as QStrings.
struct ToolRun
{
    int status = -1;
    QString out;
    QString err;
};

// Each test gets its own WorkingDir. The station folder "lane", its database and the "user" config
// home used by the native settings store all sit inside it.
class StationTool : public ::testing::Test
{
protected:
    // Points XDG_CONFIG_HOME at user/ inside the test folder, so values the tool keeps in the
    // native store never touch the real account's configuration. input goes to standard input, and
    // closing the write channel lets a tool that reads it see end of file instead of waiting. The
    // test fails if the run takes more than 60 s.
    ToolRun run(const QStringList& args, const QByteArray& input = QByteArray()) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.file(QStringLiteral("user")));
        process.setProcessEnvironment(env);
        process.start(program_, args);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    // Runs the sqlite3 command-line tool on the station database. A non-zero exit fails the test
    // with sqlite's error text. The output is trimmed so a single value compares without its
    // newline, while rows stay newline-separated.
    QString sqlite(const QString& statement) const
    {
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {database(), statement});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString station() const { return dir_.file(QStringLiteral("lane")); }
    QString database() const { return dir_.file(QStringLiteral("lane/database/database.db")); }
    // SHA-256 of a file's bytes, or an empty array if it cannot be opened. Comparing two digests
    // shows whether a run changed the file at all.
    QByteArray digest(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    }

    // Every path the fixture hands out is derived from this folder.
    testsupport::WorkingDir dir_;
    // Path of the built tool, fixed at compile time.
    QString program_ = QStringLiteral(KESTRAN_STATION_BIN);
};

} // namespace

TEST_F(StationTool, InitCreatesTheStationFolderOnceOnly)
{
    // The first init on a folder that does not exist yet must succeed; its standard error is
    // printed if it does not.
    const ToolRun first = run({QStringLiteral("init"), station()});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();

    // .tables separates names by spaces and newlines depending on width, so splitting on any
    // whitespace run compares the set as a list.
    EXPECT_EQ(sqlite(QStringLiteral(".tables")).split(QRegularExpression(QStringLiteral("\\s+"))),
              (QStringList{"CaliParameter", "MEASURE", "MEASURE_QB", "SETTING", "USERS"}));
    EXPECT_EQ(sqlite(QStringLiteral("select id || ':' || name || ':' || permission from USERS order by id")),
              QStringLiteral("1001:admin:管理员\n1004:test:用户\n1005:testg:用户"));
    EXPECT_EQ(sqlite(QStringLiteral("select id from MEASURE order by id")),
              QStringLiteral("WW201405220900\nWW201411020900"));
    EXPECT_EQ(sqlite(QStringLiteral("select * from SETTING")),
              QStringLiteral("2014|XX检测站|01|201407091010"));
    // No seeded user's password contains the text "kestran".
    EXPECT_EQ(sqlite(QStringLiteral("select count(*) from USERS where password like '%kestran%'")), u"0"_qs);

    const QDir lane(station());
    // The station, image, command and html folders, with the numbered Datas folders sampled at 0,
    // 8 and 15.
    for (const char* folder : {"station/Background", "station/VMTemp", "station/Datas/0", "station/Datas/8",
                               "station/Datas/15", "DataImages", "command", "html"})
        EXPECT_TRUE(QFileInfo(lane.filePath(QString::fromLatin1(folder))).isDir()) << folder;
    const QFileInfo ini(lane.filePath(QStringLiteral("station/RAR4ezerIdarav.ini")));
    // Neither the group-read nor the other-read bit may be set, so the masked permissions must
    // equal the empty set.
    EXPECT_EQ(ini.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(lane.filePath(QStringLiteral("html/printMeasureQB.htm"))).size() > 0);

    // Digests taken before the second init, so that any rewrite of either file, even a partial
    // one, would show.
    const QByteArray databaseBefore = digest(database());
    const QByteArray iniBefore = digest(ini.filePath());
    const ToolRun second = run({QStringLiteral("init"), station()});
    // A second init on the same folder exits 1 with "already exists", and both files keep their
    // digests.
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("already exists"))) << second.err.toStdString();
    EXPECT_EQ(digest(database()), databaseBefore);
    EXPECT_EQ(digest(ini.filePath()), iniBefore);
}

TEST_F(StationTool, GetAndSetAddressTheIniFileAndTheNativeStore)
{
    ASSERT_EQ(run({QStringLiteral("init"), station()}).status, 0);
    const QStringList at = {QStringLiteral("--station"), station()};
    // Both helpers put --station and the folder before the subcommand. set also passes input
    // through to standard input.
    const auto get = [&](const QString& key) { return run(at + QStringList{QStringLiteral("get"), key}); };
    const auto set = [&](const QString& key, const QString& value, const QByteArray& input = QByteArray()) {
        return run(at + QStringList{QStringLiteral("set"), key, value}, input);
    };

    // get prints the value followed by one newline.
    EXPECT_EQ(get(QStringLiteral("TCP/Port")).out, QStringLiteral("9008\n"));
    EXPECT_EQ(set(QStringLiteral("TCP/IPLeft"), QStringLiteral("10.1.2.3")).status, 0);
    EXPECT_EQ(get(QStringLiteral("TCP/IPLeft")).out, QStringLiteral("10.1.2.3\n"));

    // The key with the trailing blank; without it the key is unknown.
    EXPECT_EQ(set(QStringLiteral("Calibration/MeasureStart "), QStringLiteral("1")).status, 0);
    EXPECT_EQ(get(QStringLiteral("Calibration/MeasureStart ")).out, QStringLiteral("1\n"));
    // The key without its blank exits 2, and the message quotes the known key, blank included.
    const ToolRun withoutBlank = set(QStringLiteral("Calibration/MeasureStart"), QStringLiteral("1"));
    EXPECT_EQ(withoutBlank.status, 2);
    EXPECT_TRUE(withoutBlank.err.contains(QStringLiteral("\"Calibration/MeasureStart \"")));

    // Readers with different defaults: not written by init, reported by get.
    const ToolRun unset = get(QStringLiteral("Calibration/HeightFront"));
    // A key init does not write makes get exit 3 and list each reader's default on standard error.
    EXPECT_EQ(unset.status, 3);
    EXPECT_TRUE(unset.err.contains(QStringLiteral("3200 (frontDriver), 4600 (calibrationPage)")));
    // "x" is not accepted for this key and exits 2.
    EXPECT_EQ(set(QStringLiteral("Calibration/HeightFront"), QStringLiteral("x")).status, 2);

    EXPECT_EQ(get(QStringLiteral("V1.0/LocalIP")).out, QStringLiteral("127.0.0.1\n"));
    EXPECT_EQ(set(QStringLiteral("V1.0/LocalIP"), QStringLiteral("192.168.7.2")).status, 0);
    EXPECT_EQ(get(QStringLiteral("V1.0/LocalIP")).out, QStringLiteral("192.168.7.2\n"));
    EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("user/KestranLane/Kestran.conf"))));

    // A password comes from standard input and is printed only on request.
    EXPECT_EQ(set(QStringLiteral("V1.0/CameraPassword"), QStringLiteral("-"), "hunter22\n").status, 0);
    const ToolRun hidden = get(QStringLiteral("V1.0/CameraPassword"));
    // A plain get of the password exits 1 and shows it on neither output.
    EXPECT_EQ(hidden.status, 1);
    EXPECT_FALSE(hidden.out.contains(QStringLiteral("hunter22")) ||
                 hidden.err.contains(QStringLiteral("hunter22")));
    EXPECT_EQ(run(at + QStringList{QStringLiteral("get"), QStringLiteral("V1.0/CameraPassword"),
                                   QStringLiteral("--reveal")})
                  .out,
              QStringLiteral("hunter22\n"));

    // COM7 reads /dev/ttyS6 until set to another device.
    EXPECT_EQ(get(QStringLiteral("SerialDevices/COM7")).out, QStringLiteral("/dev/ttyS6\n"));
    EXPECT_EQ(set(QStringLiteral("SerialDevices/COM7"), QStringLiteral("/dev/ttyUSB0")).status, 0);
    EXPECT_EQ(get(QStringLiteral("SerialDevices/COM7")).out, QStringLiteral("/dev/ttyUSB0\n"));
}

TEST_F(StationTool, NetworkModesAreStoredAsOneOrZero)
{
    ASSERT_EQ(run({QStringLiteral("init"), station()}).status, 0);
    const QStringList at = {QStringLiteral("--station"), station()};
    const auto get = [&](const char* key) {
        return run(at + QStringList{QStringLiteral("get"), QLatin1String(key)});
    };
    const auto set = [&](const char* key, const char* value) {
        return run(at + QStringList{QStringLiteral("set"), QLatin1String(key), QLatin1String(value)});
    };
    // Reads the native store's file as raw text, to check the on-disk form rather than what get
    // reports.
    const auto stored = [&] {
        QFile file(dir_.file(QStringLiteral("user/KestranLane/Kestran.conf")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    // A fresh station: platform-connected mode off, command-file mode on.
    EXPECT_EQ(get("V1.0/ConnectNetmode").out, QStringLiteral("0\n"));
    EXPECT_EQ(get("V1.0/CommandNetmode").out, QStringLiteral("1\n"));

    // "1" is stored literally as ConnectNetmode=1.
    EXPECT_EQ(set("V1.0/ConnectNetmode", "1").status, 0);
    EXPECT_TRUE(stored().contains(QStringLiteral("ConnectNetmode=1"))) << stored().toStdString();
    EXPECT_EQ(get("V1.0/ConnectNetmode").out, QStringLiteral("1\n"));
    // "false" is accepted and written as 0. No "true" or "false" word appears anywhere in the
    // file.
    EXPECT_EQ(set("V1.0/CommandNetmode", "false").status, 0);
    EXPECT_TRUE(stored().contains(QStringLiteral("CommandNetmode=0"))) << stored().toStdString();
    EXPECT_FALSE(stored().contains(QStringLiteral("true")) || stored().contains(QStringLiteral("false")));
    // A word outside the accepted ones, such as "yes", exits 2.
    EXPECT_EQ(set("V1.0/CommandNetmode", "yes").status, 2);
}

// A stored record's report as a PDF, as integrators archive them: one A4 page with the record's values,
// its marks and its four pictures.
TEST_F(StationTool, ReportWritesAStoredRecordAsPdf)
{
    ASSERT_EQ(run({QStringLiteral("init"), station()}).status, 0);
    const QDir archive(dir_.file(QStringLiteral("lane/DataImages")));
    QStringList pictures;
    // Each picture is 320 by 240 in one grey level, 40, 90, 140 or 190.
    for (int i = 0; i < 4; ++i) {
        // Four different pictures, so that the PDF cannot share one between them.
        render::RgbPicture picture{320, 240,
                                   std::vector<unsigned char>(320 * 240 * 3, (unsigned char)(40 + 50 * i))};
        // Files named after the record's time and numbered 1 to 4.
        const QString path = archive.filePath(QStringLiteral("20141102_090000$_%1.jpg").arg(i + 1));
        ASSERT_TRUE(render::SaveBitmapAsJpeg(picture, path.toStdString()));
        pictures << path;
    }
    // CapImg1 is relative ("../DataImages/...") while the other three are absolute, so the report
    // must find pictures both ways. The department holds markup and an ampersand that must come
    // out in the PDF as literal text.
    sqlite(
        QStringLiteral("update MEASURE set CapImg1 = '../DataImages/20141102_090000$_1.jpg', CapImg2 = '%1', "
                       "CapImg3 = '%2', CapImg4 = '%3', length = 4560, department = '<b>某某</b>&' "
                       "where id = 'WW201411020900'")
            .arg(pictures[1], pictures[2], pictures[3]));
    // The station name from SETTING must appear in the report's text.
    sqlite(QStringLiteral("update SETTING set dept = '湖北省某某机动车检测站'"));

    const QString pdf = dir_.file(QStringLiteral("out/report.pdf"));
    // The output folder exists, so this run cannot fail the way the unwritable case in
    // ReportRefusals does.
    QDir().mkpath(dir_.file(QStringLiteral("out")));
    // On success the tool exits 0 and prints the PDF's path.
    const ToolRun report = run({QStringLiteral("report"), QStringLiteral("WW201411020900"),
                                QStringLiteral("--pdf"), pdf, QStringLiteral("--station"), station()});
    ASSERT_EQ(report.status, 0) << report.err.toStdString();
    EXPECT_TRUE(report.out.contains(pdf));

    const testsupport::PdfFacts facts = testsupport::ReadPdf(pdf);
    // PdfFacts gives the page count, whether the page is A4, the number of embedded images and the
    // extracted text.
    EXPECT_EQ(facts.pages, 1);
    EXPECT_TRUE(facts.a4);
    // Four images because the four pictures differ and so cannot be stored once and shared.
    EXPECT_EQ(facts.images, 4);
    // 4560 minus a standard length of 4500 gives the 60, and 60 / 4500 gives the 1.33 %.
    for (const char* text :
         {"湖北省某某机动车检测站", "WW201411020900", "2014年11月02日09:00", "鄂K 68686", "H21 中型普通货车",
          "LGAX3A136E1012345", "<b>某某</b>&", "4560", "60", "1.33", "合格"})
        EXPECT_TRUE(facts.text.contains(QString::fromUtf8(text))) << text << "\n" << facts.text.toStdString();
    // The in-use vehicle is 60 mm (1.33 %) too long: within 2 % or 100 mm; width and height exact.
    EXPECT_FALSE(facts.text.contains(QStringLiteral("不合格"))) << "length within in-use tolerance";
}

// Refusals of a possible request exit 1 with a reason; a command line missing its record number or
// --pdf exits 2.
TEST_F(StationTool, ReportRefusals)
{
    const QString pdf = dir_.file(QStringLiteral("report.pdf"));
    const QStringList at = {QStringLiteral("--station"), station()};
    // No station folder yet, then no record of that number, then a record without the data a report needs.
    EXPECT_EQ(
        run(at + QStringList{QStringLiteral("report"), QStringLiteral("X1"), QStringLiteral("--pdf"), pdf})
            .status,
        1);
    ASSERT_EQ(run({QStringLiteral("init"), station()}).status, 0);
    const ToolRun missing =
        run(at + QStringList{QStringLiteral("report"), QStringLiteral("X1"), QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("no record X1"))) << missing.err.toStdString();
    // An empty vehicleId leaves this record without data the report needs.
    sqlite(QStringLiteral("update MEASURE set vehicleId = '' where id = 'WW201405220900'"));
    const ToolRun incomplete =
        run(at + QStringList{QStringLiteral("report"), QStringLiteral("WW201405220900"),
                             QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(incomplete.status, 1);
    EXPECT_TRUE(incomplete.err.contains(QStringLiteral("检测信息不全，请检查！")))
        << incomplete.err.toStdString();
    // An unwritable file.
    const ToolRun unwritable = run(at + QStringList{QStringLiteral("report"),
                                                    QStringLiteral("WW201411020900"), QStringLiteral("--pdf"),
                                                    dir_.file(QStringLiteral("no/such/folder/report.pdf"))});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(unwritable.err.contains(QStringLiteral("cannot write"))) << unwritable.err.toStdString();
    // None of the refused runs created report.pdf at the fixture path.
    EXPECT_FALSE(QFile::exists(pdf));

    // Without --pdf, then without a record number, both exit 2.
    EXPECT_EQ(run({QStringLiteral("report"), QStringLiteral("WW201411020900")}).status, 2);
    EXPECT_EQ(run({QStringLiteral("report"), QStringLiteral("--pdf"), pdf}).status, 2);
}
