/*
 * Tests the INI reader and writer used for command files and the station INI file. A helper
 * encodes test text to GBK and passes it to ParseIni, and the cases check keys, section prefixes,
 * quoting, escapes, lists, comments and typed @ notations in the resulting map. Other tests read a
 * file through the settings class with the command-file format, pin down the writer's exact byte
 * layout, and send a map through WriteIni and back through ParseIni for both dialects. Malformed
 * input must report failure yet keep what was read, and the two dialects differ on stray lines and
 * on keys that end in a blank.
 */
#include "config/IniFormat.h"
#include "config/Gbk.h"
#include "config/SettingsFormats.h"
#include "support/TempDir.h"

#include <QDate>
#include <QFile>
#include <QRect>
#include <gtest/gtest.h>

using config::FromGbk;
using config::ParseIni;
using config::ToGbk;
using config::WriteIni;

namespace {

// Encodes the text to GBK first, so each case goes through the same byte decoding as a real
// command file. The map is returned even when parsing fails; ok, if given, receives ParseIni's
// result. The command-file dialect is the default.
QSettings::SettingsMap parse(const QString& text, bool* ok = nullptr,
                             const config::IniDialect& dialect = config::kCommandFileDialect)
{
    QSettings::SettingsMap map;
    const bool result = ParseIni(ToGbk(text), map, dialect);
    if (ok)
        *ok = result;
    return map;
}

} // namespace

// Each case is a line or two of text and one key whose value must come back with the variant type
// shown: a plain string, a QStringList for unquoted commas, a QByteArray, a QRect or an invalid
// QVariant.
TEST(CommandFileIni, ReadsValuesAsTheSettingsClassWroteThem)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* key;
        // EXPECT_EQ on QVariant compares the type as well as the content, so a list case fails if
        // a single string comes back.
        QVariant value;
    } cases[] = {
        {"top-level key", "a = 1", "a", QStringLiteral("1")},
        {"[General] is the top level", "[General]\na=1", "a", QStringLiteral("1")},
        {"[general] without regard to case", "[gEnErAl]\na=1", "a", QStringLiteral("1")},
        {"[%General] is a group called General", "[%General]\na=1", "General/a", QStringLiteral("1")},
        {"section prefix", "[s]\n  k  =  v  ", "s/k", QStringLiteral("v")},
        {"blank around the section name", "[ s ]\nk=v", "s/k", QStringLiteral("v")},
        {"quoted comma is one value", "k = \"a,b\"", "k", QStringLiteral("a,b")},
        {"quotes keep blanks", "k = \" a \"", "k", QStringLiteral(" a ")},
        {"list", "k = a, b ,c", "k", QStringList{"a", "b", "c"}},
        {"list with a quoted item", "k = \"x,y\", z", "k", QStringList{"x,y", "z"}},
        {"semicolon comment", "k = v ; note", "k", QStringLiteral("v")},
        {"hash comment", "k = v#note", "k", QStringLiteral("v")},
        {"comment sign in quotes", "k = \"a;b#c\"", "k", QStringLiteral("a;b#c")},
        {"escaped comment sign", "k = a\\;b", "k", QStringLiteral("a;b")},
        {"C escapes", "k = \"\\t\\n\\\"\\\\\\?\\'\"", "k", QStringLiteral("\t\n\"\\?'")},
        {"octal escape", "k = \\101\\0", "k", QStringLiteral("A") + QChar(0)},
        {"hexadecimal escape", "k = \\x4e2d", "k", QString(QChar(0x4e2d))},
        {"second equals sign is text", "k = a=b", "k", QStringLiteral("a=b")},
        {"empty value", "k =", "k", QString()},
        {"@@ protects an at-sign", "k = @@home", "k", QStringLiteral("@home")},
        {"byte array", "k = @ByteArray(\\x1\\x2)", "k", QByteArray("\x01\x02", 2)},
        {"invalid value", "k = @Invalid()", "k", QVariant()},
        {"rectangle", "k = @Rect(1 2 3 4)", "k", QRect(1, 2, 3, 4)},
        {"unknown notation stays text", "k = @Colour(1)", "k", QStringLiteral("@Colour(1)")},
        {"key keeps its case", "[S]\nKey=1", "S/Key", QStringLiteral("1")},
    };
    // ok is checked for each case, so none of these inputs counts as malformed. ASSERT returns
    // from the whole test at the first missing key, so no value is compared against a default
    // QVariant.
    for (const Case& c : cases) {
        bool ok = false;
        const QSettings::SettingsMap map = parse(QString::fromUtf8(c.text), &ok);
        EXPECT_TRUE(ok) << c.name;
        ASSERT_TRUE(map.contains(QString::fromUtf8(c.key))) << c.name;
        EXPECT_EQ(map.value(QString::fromUtf8(c.key)), c.value) << c.name;
    }
}

// The bad line sits between a good key and a later key. The map must hold only the first key and
// ok must stay true, so in the command-file dialect such a line ends reading quietly rather than
// failing it.
TEST(CommandFileIni, ReadingStopsAtALineWithoutEqualsOrKey)
{
    struct Case
    {
        const char* name;
        const char* line;
    } cases[] = {{"no equals sign", "garbage"},
                 {"equals sign only inside quotes", "\"a=b\""},
                 {"equals sign only after a comment sign", "x ; = 1"},
                 {"comment line", "; a comment"},
                 {"empty key", " = 1"}};
    for (const Case& c : cases) {
        bool ok = false;
        const QSettings::SettingsMap map = parse(
            QStringLiteral("[检测信息]\n检验流水号=1\n%1\n车牌号码=鄂A 12345").arg(QString::fromUtf8(c.line)),
            &ok);
        EXPECT_TRUE(ok) << c.name;
        // A size of 1 shows that the key after the bad line was never read.
        EXPECT_EQ(map.size(), 1) << c.name;
        EXPECT_TRUE(map.contains(QStringLiteral("检测信息/检验流水号"))) << c.name;
    }
}

// Unlike the lines in the test above, an unclosed section header and a value ending in a backslash
// make ParseIni return false. Reading still goes on, and keys both before and after the bad line
// stay in the map.
TEST(CommandFileIni, MalformedLinesFailTheReadButKeepWhatWasRead)
{
    bool ok = true;
    // "[s" has no closing bracket, yet b is still filed under s.
    QSettings::SettingsMap map = parse(QStringLiteral("a=1\n[s\nb=2"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(map.value(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(map.value(QStringLiteral("s/b")), QStringLiteral("2")); // the rest of the line is the name

    ok = true;
    // b's value ends in a backslash just before the line break, and c on the next line is still
    // read as a key of its own.
    map = parse(QStringLiteral("a=1\nb=x\\\nc=3"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(map.value(QStringLiteral("c")), QStringLiteral("3"));

    // Through the settings class too.
    testsupport::WorkingDir dir;
    // The same malformed header, read by QSettings through the command-file format, still yields
    // both keys.
    dir.write(QStringLiteral("TestCmd.flag"), "a=1\n[s\nb=2\n");
    QSettings file(dir.file(QStringLiteral("TestCmd.flag")), config::CommandFileFormat());
    EXPECT_EQ(file.allKeys(), (QStringList{"a", "s/b"}));
}

// A command file as a control host writes it: GBK bytes, CR LF, Chinese group and keys.
TEST(CommandFileIni, ReadsTheCommandFileFromGbkBytes)
{
    // All keys go under one section, and each value carries its index, so a key mixed up with
    // another shows as a wrong value.
    const QStringList keys = {"检验流水号", "是否新车",   "车牌号码",   "号牌种类",   "发动机号",
                              "底盘号码",   "车辆类型",   "车身颜色",   "车主单位",   "出厂长",
                              "出厂宽",     "出厂高",     "检测次数",   "出厂重量",   "一二轴轴距",
                              "二三轴轴距", "三四轴轴距", "四五轴轴距", "货箱出厂长", "货箱出厂宽",
                              "货箱出厂高", "栏板高度"};
    // CR LF line ends are used, and the text is encoded to GBK before it is written, so the reader
    // must decode GBK rather than UTF-8.
    QString text = QStringLiteral("[检测信息]\r\n");
    for (int i = 0; i < keys.size(); ++i)
        text += QStringLiteral("%1=值%2\r\n").arg(keys[i]).arg(i);
    testsupport::WorkingDir dir;
    dir.write(QStringLiteral("TestCmd.flag"), ToGbk(text));

    QSettings file(dir.file(QStringLiteral("TestCmd.flag")), config::CommandFileFormat());
    // NoError shows that the whole file parsed without a failure through QSettings.
    EXPECT_EQ(file.status(), QSettings::NoError);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(file.value(QStringLiteral("检测信息/") + keys[i]).toString(),
                  QStringLiteral("值%1").arg(i));
}

// The expected bytes fix the layout: top-level keys come first under [General], and a real group
// named General is written as [%General]. Sections are separated by a blank line and lines end in
// CR LF. Only items that need it get quotes: the comma in b,c and the leading blank in " x".
TEST(CommandFileIni, WriterLaysOutSectionsAndQuotes)
{
    QSettings::SettingsMap map;
    map.insert(QStringLiteral("top"), QStringLiteral("1"));
    map.insert(QStringLiteral("General/g"), QStringLiteral("2"));
    map.insert(QStringLiteral("s/list"), QStringList{"a", "b,c"});
    map.insert(QStringLiteral("s/blank"), QStringLiteral(" x"));
    const QByteArray text = WriteIni(map, config::kCommandFileDialect);
    EXPECT_EQ(text, QByteArray("[General]\r\ntop = 1\r\n\r\n[%General]\r\ng = 2\r\n\r\n"
                               "[s]\r\nblank = \" x\"\r\nlist = a, \"b,c\"\r\n"));
}

// Values whose written form needs escapes, quotes or the typed notation come back unchanged.
TEST(CommandFileIni, WriterAndReaderRoundTrip)
{
    // A NUL at the start of a value checks that the writer escapes it rather than cutting the
    // string short.
    const QString nul(QChar(0));
    QSettings::SettingsMap map;
    map.insert(QStringLiteral("检测信息/车主单位"), QStringLiteral("湖北 XX运输公司"));
    map.insert(QStringLiteral("检测信息/车牌号码"), QStringLiteral("鄂A 12345"));
    map.insert(QStringLiteral("s/comment signs"), QStringLiteral("a;b#c=d"));
    map.insert(QStringLiteral("s/blanks"), QStringLiteral("  both  "));
    // Tabs, a control byte and CR LF inside a value must be escaped, or they would end the line or
    // be trimmed away.
    map.insert(QStringLiteral("s/controls"), nul + QStringLiteral("1\t\x01"
                                                                  "2\r\n"));
    // 0x7f is followed by the text "7f". A hexadecimal escape with nothing to end it would take in
    // the following hex digits and read back as a different character.
    map.insert(QStringLiteral("s/escape then digit"), QString(QChar(0x7f)) + QStringLiteral("7f"));
    // A character outside GBK must still come back, so the writer has to escape it rather than
    // rely on the encoding.
    map.insert(QStringLiteral("s/not in gbk"), QStringLiteral("a\U0001F600b"));
    map.insert(QStringLiteral("s/quotes"), QStringLiteral("\"q\" \\"));
    // A string that looks like the @Invalid() notation must come back as that string, not as an
    // invalid variant.
    map.insert(QStringLiteral("s/at"), QStringLiteral("@Invalid()"));
    map.insert(QStringLiteral("s/bytes"), QByteArray("\x00\xff\x80z", 4));
    map.insert(QStringLiteral("s/date"), QDate(2014, 7, 12));
    map.insert(QStringLiteral("s/list"), QStringList{"x,y", " z", ""});
    map.insert(QStringLiteral("s/number"), 42);
    // Both dialects must carry the same map through unchanged.
    for (const config::IniDialect& dialect : {config::kCommandFileDialect, config::kStationIniDialect}) {
        QSettings::SettingsMap back;
        EXPECT_TRUE(ParseIni(WriteIni(map, dialect), back, dialect));
        // ASSERT on the size, so the loop below never compares against a missing key.
        ASSERT_EQ(back.size(), map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The int is compared through toInt, because the variant read back need not have the
            // type that was written.
            if (it.key() == u"s/number")
                EXPECT_EQ(back.value(it.key()).toInt(), 42);
            else
                EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
}

TEST(CommandFileIni, ContainerVariantsAreNotDecoded)
{
    // A list variant declares its element count before its elements; 0xffffffff elements would be
    // reserved up front. Such values stay text.
    const QString text = QStringLiteral("k = @Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)");
    const QSettings::SettingsMap map = parse(text);
    // Only typeId is checked: the point is that no decoding was attempted.
    EXPECT_EQ(map.value(QStringLiteral("k")).typeId(), QMetaType::QString);
}

// The station's own INI file escapes key names, so a key may end in a blank; lines without "=" are
// skipped rather than ending the file.
TEST(StationIni, KeysKeepTrailingBlanksAndStrayLinesAreSkipped)
{
    // The two keys differ only in a trailing blank, and they must stay distinct through the write
    // and the read.
    QSettings::SettingsMap map;
    map.insert(QStringLiteral("Calibration/MeasureStart "), QStringLiteral("1"));
    map.insert(QStringLiteral("Calibration/MeasureStart"), QStringLiteral("2"));
    const QByteArray text = WriteIni(map, config::kStationIniDialect);
    // The station dialect writes the blank as %20, so it survives the trimming around "=".
    EXPECT_TRUE(text.contains("MeasureStart%20 = 1\r\n"));

    QSettings::SettingsMap back;
    // The appended lines are a comment, a line without "=", and one more key. Parsing still
    // succeeds, and Other lands in the last open section, Calibration.
    EXPECT_TRUE(ParseIni(text + "; hand-written note\r\nstray line\r\nOther=3\r\n", back,
                         config::kStationIniDialect));
    EXPECT_EQ(back.value(QStringLiteral("Calibration/MeasureStart ")), QStringLiteral("1"));
    EXPECT_EQ(back.value(QStringLiteral("Calibration/MeasureStart")), QStringLiteral("2"));
    EXPECT_EQ(back.value(QStringLiteral("Calibration/Other")), QStringLiteral("3"));
}
