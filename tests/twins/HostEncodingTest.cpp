// The host twin's own codecs against the station's: what one writes the other must read, and the
// command file it writes must read back through the station's command-file reader.
#include "twins/HostEncoding.h"
#include "config/Gbk.h"
#include "config/IniFormat.h"
#include "remote/CommandDatagram.h"
#include "remote/ResultFile.h"
#include "remote/StatusDatagram.h"
#include "twins/HostScript.h"

#include <gtest/gtest.h>

using namespace twins::host;

namespace {

// Views the string's characters as unsigned bytes without copying, so a datagram built as text can
// go straight to the station's decoder, which takes a byte span; the view is valid only while s
// lives.
std::span<const std::uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(HostEncoding, ReadsTheStationsStatus)
{
    // The station's encoder writes the datagram and the twin's decoder reads it, so the two codecs
    // are held to one layout.
    remote::StatusFields f;
    f.systemState = 9;
    f.hostStatusCode = 200;
    f.serialNumber = QStringLiteral("京A-20260115-0001-XYZ"); // 23 bytes, cut to 19
    f.length = QStringLiteral("9012");
    f.leftFender = QStringLiteral("-15");
    f.kerbMass = QStringLiteral("8500");
    f.axisDis4 = QStringLiteral("1250");
    const remote::StatusDatagram d = remote::EncodeStatus(f);
    const std::optional<Status> s = DecodeStatus(d);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, 9);
    EXPECT_EQ(s->code, 200);
    EXPECT_EQ(s->serial, QStringLiteral("京A-20260115-0001-X"));
    // Each status value has a fixed slot: length in 0, leftFender in 3, kerbMass in 8, axisDis4 in
    // 12, and every field left unset comes back as 0.
    const std::array<std::int32_t, kStatusValues> values = {9012, 0, 0, -15, 0, 0, 0, 0, 8500, 0, 0, 0, 1250};
    EXPECT_EQ(s->values, values);
    // The JSON names slot 3 "leftBoard", not the station's field name leftFender.
    EXPECT_EQ(StatusJson(*s)[QStringLiteral("leftBoard")].toInt(), -15);

    // The decoder takes only the size the encoder writes: the datagram cut to its first 81 bytes
    // is refused, and so is one with a single byte added.
    EXPECT_FALSE(DecodeStatus(std::span(d).first(81)));
    std::vector<std::uint8_t> longer(d.begin(), d.end());
    longer.push_back(0);
    EXPECT_FALSE(DecodeStatus(longer));
}

TEST(HostEncoding, SendsCommandsTheStationDecodes)
{
    // Codes 3 to 11 are the plain one-byte commands; 7 carries a vehicle selection (see "measure"
    // in ParsesSteps) and is tested with VehicleDatagram below.
    for (int code = 3; code <= 11; ++code) {
        if (code == 7)
            continue;
        const remote::CommandDecode d = remote::DecodeCommand(Bytes(CommandDatagram(code)));
        ASSERT_TRUE(d.command) << code;
        EXPECT_EQ(int(d.command->code), code);
    }
    // The kind text and both numbers must reach the station's decoder unchanged.
    const remote::CommandDecode v = remote::DecodeCommand(Bytes(VehicleDatagram("B1A", 1, 5)));
    ASSERT_TRUE(v.command);
    EXPECT_EQ(v.command->vehicle, (remote::VehicleSelection{"B1A", 1, 5}));
    // The twin sends what a faulty host would; the station refuses it.
    EXPECT_EQ(remote::DecodeCommand(Bytes(VehicleDatagram("B1A", -1, 0))).problem,
              remote::CommandProblem::CheckTypeOutOfRange);
}

TEST(HostEncoding, WritesACommandFileTheStationReadsBack)
{
    // The values hold what an INI writer could mangle: commas, blanks at the edges, ";" and "#",
    // quotes and backslashes, a leading "@Variant(", a newline and an empty value; each must come
    // back exactly.
    const CommandFileEntries entries = {
        {QStringLiteral("检验流水号"), QStringLiteral("KS202601150001")},
        {QStringLiteral("车辆类型"), QStringLiteral("重型普通货车")},
        {QStringLiteral("车主单位"), QStringLiteral("某某运输公司,二分部")}, // a comma is no list
        {QStringLiteral("车牌号码"), QStringLiteral(" 京A12345 ")},          // blanks kept
        {QStringLiteral("号牌种类"), QStringLiteral("01;02#03")},            // no comment
        {QStringLiteral("发动机号"), QStringLiteral("say \"hi\" \\ bye")},
        {QStringLiteral("底盘号码"), QStringLiteral("@Variant(abc)")}, // not a typed value
        {QStringLiteral("车身颜色"), QStringLiteral("蓝\n白")},
        {QStringLiteral("出厂长"), QStringLiteral("9000")},
        {QStringLiteral("栏板高度"), QString()},
    };
    // The text is GBK bytes with CRLF line ends, the last line ended too, under the one section
    // [检测信息].
    const QByteArray text = CommandFileText(entries);
    EXPECT_TRUE(text.startsWith(config::ToGbk(QStringLiteral("[检测信息]\r\n"))));
    EXPECT_TRUE(text.endsWith("\r\n"));
    QSettings::SettingsMap map;
    // The station's own reader in its command-file dialect; keys come back as "section/key".
    ASSERT_TRUE(config::ParseIni(text, map, config::kCommandFileDialect));
    // An equal count shows that no value was split into extra keys (by its newline, for one) and
    // none was dropped.
    ASSERT_EQ(map.size(), qsizetype(entries.size()));
    for (const auto& [key, value] : entries)
        EXPECT_EQ(map.value(QStringLiteral("检测信息/") + key).toString(), value) << key.toStdString();
}

TEST(HostEncoding, ReadsTheStationsResultFileAndNamesDepartures)
{
    remote::ResultFields f;
    f.length = QStringLiteral("9012");
    f.standardLength = QStringLiteral("9000");
    f.lengthVerdict = 1;
    // The station's result writer feeds the twin's reader, with only length, its standard and its
    // verdict set.
    const ResultFile good = ReadResultFile(remote::ResultFileText(f));
    EXPECT_TRUE(good.problems.isEmpty()) << good.problems.join(';').toStdString();
    EXPECT_EQ(good.lines.size(), 14);
    EXPECT_EQ(good.values[QStringLiteral("长")].toString(), QStringLiteral("9012"));
    // The percentage is the departure from the standard: (9012 − 9000) / 9000 × 100 = 0.1333…,
    // written to six places.
    EXPECT_EQ(good.values[QStringLiteral("长百分比")].toString(), QStringLiteral("0.133333"));
    // Width has no standard here, so its percentage is written as "nan" rather than left out.
    EXPECT_EQ(good.values[QStringLiteral("宽百分比")].toString(), QStringLiteral("nan"));

    // Each case gives the exact problem text ReadResultFile must report; the text goes through
    // ToGbk first, as the station writes GBK.
    const struct
    {
        const char* name;
        QString text;
        QString problem;
    } bad[] = {
        {"final line end", QStringLiteral("[结果]\r\n长=1\r\n"),
         QStringLiteral("line end after the last line")},
        {"LF only", QStringLiteral("[结果]\n长=1"), QStringLiteral("line end without CR")},
        {"no header", QStringLiteral("长=1"), QStringLiteral("no [结果] header")},
        {"no equals", QStringLiteral("[结果]\r\n长"), QStringLiteral("line 2 has no \"=\"")},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        // contains, not equality: other problems may be reported too, but this one must be among
        // them.
        EXPECT_TRUE(ReadResultFile(config::ToGbk(c.text)).problems.contains(c.problem));
    }
}

TEST(HostScript, ParsesSteps)
{
    // Only datagram steps carry bytes; every other kind leaves datagram empty.
    const struct
    {
        const char* line;
        StepKind kind;
        std::string datagram;
    } good[] = {
        {"init", StepKind::Datagram, "\x03"},
        {"  close  ", StepKind::Datagram, "\x0b"},
        {"measure H11", StepKind::Datagram, std::string("\x07H11\0\0", 6)},
        {"measure K33 1 5", StepKind::Datagram, std::string("\x07K33\x01\x05", 6)},
        {"measure K33 -1 127", StepKind::Datagram, std::string("\x07K33\xff\x7f", 6)},
        {"raw", StepKind::Datagram, ""},
        {"raw 07 4b33", StepKind::Datagram, "\x07\x4b\x33"},
        {"cmdfile none", StepKind::RemoveCommandFile, ""},
        {"cmdfile {\"serial\":\"X1\",\"length\":9000}", StepKind::CommandFile, ""},
        {"await state=3", StepKind::AwaitStatus, ""},
        {"await code!=9 length>0 within 2.5", StepKind::AwaitStatus, ""},
        {"await result within 30", StepKind::AwaitResult, ""},
        {"sleep 0.5", StepKind::Sleep, ""},
        {"lane drive H11 1111", StepKind::Lane, ""},
        {"quit", StepKind::Quit, ""},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.line);
        std::string error;
        const std::optional<Step> step = ParseStep(c.line, error);
        ASSERT_TRUE(step) << error;
        EXPECT_EQ(step->kind, c.kind);
        EXPECT_EQ(step->datagram, c.datagram);
    }

    const char* bad[] = {
        "launch",          // no such step
        "init now",        // a plain command takes nothing
        "measure K3",      // two characters
        "measure K33 128", // beyond a signed byte
        "raw 7",           // half a byte
        "raw zz",
        "cmdfile [1]",              // not an object
        "cmdfile {\"lenght\":1}",   // a typing error, not the station's key
        "cmdfile {\"length\":[1]}", // neither text nor number
        "await",
        "await state",
        "await colour=red",
        "await serial>5",
        "await length=big",
        "await state=3 within soon",
        "sleep",
        "lane",
    };
    // A refused line must come with a message.
    for (const char* line : bad) {
        std::string error;
        EXPECT_FALSE(ParseStep(line, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    // Blank and comment lines are no step and no error either: the caller tells them from a
    // failure by the empty error text.
    for (const char* nothing : {"   # a comment", "", "\v\f \t"}) {
        std::string error;
        EXPECT_FALSE(ParseStep(nothing, error));
        EXPECT_TRUE(error.empty()) << error;
    }
}

TEST(HostScript, ConditionsCompareTheStatus)
{
    Status s;
    s.state = 9;
    s.code = 12;
    s.serial = QStringLiteral("KS1");
    s.values[0] = 9012;
    // Parses an "await" line and is true only if every condition holds for s; a line that fails to
    // parse counts as false and fails the test.
    auto holds = [&](const char* line) {
        std::string error;
        const std::optional<Step> step = ParseStep(line, error);
        EXPECT_TRUE(step) << error;
        return step && std::all_of(step->conditions.begin(), step->conditions.end(),
                                   [&](const Condition& c) { return c.HoldsFor(s); });
    };
    EXPECT_TRUE(holds("await state=9 code=12 serial=KS1 length>=9012"));
    // width was never set, so its value is 0 and width<=0 holds.
    EXPECT_TRUE(holds("await state!=8 length>9000 length<9013 width<=0"));
    EXPECT_FALSE(holds("await state=9 code=9"));
    // serial compares as text.
    EXPECT_FALSE(holds("await serial!=KS1"));
}

TEST(HostScript, OrdersCommandFileKeysAsTheStationReadsThem)
{
    std::string error;
    // Script keys become the station's key names; a key already in the station's name, 车辆颜色,
    // passes through as it is.
    const std::optional<Step> step = ParseStep(
        R"(cmdfile {"length":9000,"车辆颜色":"红","serial":"X","kind":"小型轿车","newVehicle":"否"})", error);
    ASSERT_TRUE(step) << error;
    std::vector<QString> keys;
    for (const auto& entry : step->entries)
        keys.push_back(entry.first);
    // The order of entries comes from the parser, not from the JSON: serial, newVehicle, kind and
    // length take the station's order, and the passed-through key comes last.
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("检验流水号"), QStringLiteral("是否新车"),
                                          QStringLiteral("车辆类型"), QStringLiteral("出厂长"),
                                          QStringLiteral("车辆颜色")}));
}

} // namespace
