/*
 * Holds the fixed vehicle-type list and maps a chosen type text, by its first three characters, to
 * the engine's measurement mode and to what a type change shows and enables on the form.
 * SelectVehicleType is the one place that combines the code with the settings switches. The
 * cargo-box and side-board groups each need their switch and a listed code. Their standard fields
 * take input only while the platform is disconnected and no stored record is shown. Trailer or
 * kind-5 types take the kingpin and start-axle flags from their switches.
 */
#include "workflow/VehicleTypes.h"

#include "pass/VehicleModes.h"

#include <algorithm>
#include <initializer_list>

namespace workflow {
namespace {

// True when the code equals one of the listed codes exactly, with case counted; an empty list
// gives false.
bool among(const QString& code, std::initializer_list<const char*> codes)
{
    return std::any_of(codes.begin(), codes.end(),
                       [&code](const char* c) { return code == QLatin1String(c); });
}

} // namespace

const QStringList& VehicleTypeList()
{
    // Built once, on the first call, from one UTF-8 text split at '|'; the returned reference
    // stays valid for the rest of the program's run.
    static const QStringList list =
        QString::fromUtf8(
            "K10 大型客车|K11 大型普通客车|K12 大型双层客车|K13 大型卧铺客车|K14 大型铰接客车|K15 "
            "大型越野客车|"
            "K16 大型轿车|K17 大型专用客车|K20 中型客车|K21 中型普通客车|K22 中型双层客车|K23 中型卧铺客车|"
            "K24 中型铰接客车|K25 中型越野客车|K27 中型专用客车|K30 小型客车|K31 小型普通客车|K32 "
            "小型越野客车|"
            "K33 小型轿车|K34 小型专用客车|K40 微型客车|K41 微型普通客车|K42 微型越野客车|K43 微型轿车|"
            "H10 重型货车|H11 重型普通货车|H12 重型厢式货车|H13 重型封闭货车|H14 重型罐式货车|H15 "
            "重型平板货车|"
            "H16 重型集装厢车|H17 重型自卸货车|H18 重型特殊结构货车|H19 重型仓栅式货车|H20 中型货车|"
            "H21 中型普通货车|H22 中型厢式货车|H23 中型封闭货车|H24 中型罐式货车|H25 中型平板货车|"
            "H26 中型集装厢车|H27 中型自卸货车|H28 中型特殊结构货车|H29 中型仓栅式货车|H30 轻型货车|"
            "H31 轻型普通货车|H32 轻型厢式货车|H33 轻型封闭货车|H34 轻型罐式货车|H35 轻型平板货车|"
            "H37 轻型自卸货车|H38 轻型特殊结构货车|H39 轻型仓栅式货车|H40 微型货车|H41 微型普通货车|"
            "H42 微型厢式货车|H43 微型封闭货车|H44 微型罐式货车|H45 微型自卸货车|H46 微型特殊结构货车|"
            "H47 微型仓栅式货车|H50 低速货车|H51 普通低速货车|H52 厢式低速货车|H53 罐式低速货车|"
            "H54 自卸低速货车|H55 仓栅式低速货车|Q10 重型牵引车|Q11 重型半挂牵引车|Q12 重型全挂牵引车|"
            "Q20 中型牵引车|Q21 中型半挂牵引车|Q22 中型全挂牵引车|Q30 轻型牵引车|Q31 轻型半挂牵引车|"
            "Q32 轻型全挂牵引车|Z11 大型专项作业车|Z21 中型专项作业车|Z31 小型专项作业车|Z41 微型专项作业车|"
            "Z51 重型专项作业车|Z71 轻型专项作业车|D11 无轨电车|D12 有轨电车|M10 三轮摩托车|"
            "M11 普通正三轮摩托车|M12 轻便正三轮摩托车|M13 正三轮载客摩托车|M14 正三轮载货摩托车|"
            "M15 侧三轮摩托车|M20 二轮摩托车|M21 普通二轮摩托车|M22 轻便二轮摩托车|N11 三轮汽车|"
            "T11 大型轮式拖拉机|T20 小型拖拉机|T21 小型轮式拖拉机|T22 手扶拖拉机|T23 手扶变形运输机|"
            "J11 轮式装载机械|J12 轮式挖掘机械|J13 轮式平地机械|G10 重型全挂车|G11 重型普通全挂车|"
            "G12 重型厢式全挂车|G13 重型罐式全挂车|G14 重型平板全挂车|G15 重型集装箱全挂车|G16 "
            "重型自卸全挂车|"
            "G17 重型仓栅式全挂车|G18 重型旅居全挂车|G19 重型专项作业全挂车|G20 中型全挂车|G21 "
            "中型普通全挂车|"
            "G22 中型厢式全挂车|G23 中型罐式全挂车|G24 中型平板全挂车|G25 中型集装箱全挂车|G26 "
            "中型自卸全挂车|"
            "G27 中型仓栅式全挂车|G28 中型旅居全挂车|G29 中型专项作业全挂车|G30 轻型全挂车|G31 "
            "轻型普通全挂车|"
            "G32 轻型厢式全挂车|G33 轻型罐式全挂车|G34 轻型平板全挂车|G35 轻型自卸全挂车|G36 "
            "轻型仓栅式全挂车|"
            "G37 轻型旅居全挂车|G38 轻型专项作业全挂车|B10 重型半挂车|B11 重型普通半挂车|B12 重型厢式半挂车|"
            "B13 重型罐式半挂车|B14 重型平板半挂车|B15 重型集装箱半挂车|B16 重型自卸半挂车|"
            "B17 重型特殊结构半挂车|B18 重型仓栅式半挂车|B19 重型旅居半挂车|B1A 重型专项作业半挂车|"
            "B1B 重型低平板半挂车|B20 中型半挂车|B21 中型普通半挂车|B22 中型厢式半挂车|B23 中型罐式半挂车|"
            "B24 中型平板半挂车|B25 中型集装箱半挂车|B26 中型自卸半挂车|B27 中型特殊结构半挂车|"
            "B28 中型仓栅式半挂车|B29 中型旅居半挂车|B2A 中型专项作业半挂车|B2B 中型低平板半挂车|"
            "B30 轻型半挂车|B31 轻型普通半挂车|B32 轻型厢式半挂车|B33 轻型罐式半挂车|B34 轻型平板半挂车|"
            "B35 轻型自卸半挂车|B36 轻型仓栅式半挂车|B37 轻型旅居半挂车|B38 轻型专项作业半挂车|"
            "B39 轻型低平板半挂车|X99 其他")
            .split(u'|');
    return list;
}

QString TypeCode(QStringView typeText)
{
    // A text shorter than three characters gives the whole text, so an empty selection gives an
    // empty code that matches no list below.
    return typeText.left(3).toString();
}

int VehicleKind(QStringView typeText)
{
    return engine::ModeForTypeCode(TypeCode(typeText).toStdString());
}

bool IsTrailerType(QStringView typeText)
{
    // Only the first character counts, and it must be upper case: "G10" and "B1A" are trailers,
    // "Q11" and "g10" are not.
    return typeText.startsWith(u'G') || typeText.startsWith(u'B');
}

bool IsTractorType(QStringView typeText)
{
    return typeText.startsWith(u'Q');
}

TypeSelection SelectVehicleType(QStringView typeText, const TypeSwitches& s)
{
    const QString code = TypeCode(typeText);
    TypeSelection t;
    t.kind = VehicleKind(typeText);

    t.cargoBoxShown =
        s.measureCargoBox &&
        among(code, {"H11", "H12", "H13", "H16", "H17", "H19", "H21", "H22", "H23", "H26", "H27", "H29",
                     "H31", "H32", "H33", "H37", "H39", "H41", "H42", "H43", "H47", "H49", "H52"});
    // Example: "H12" with the cargo-box switch on shows the group with editable standards; with
    // the platform connected the group still shows but its standards stay read-only.
    t.cargoBoxStandardEnabled = t.cargoBoxShown && !s.platformConnected;
    // The side-board codes are a separate list; "H51" is listed here but not for the cargo box.
    t.sideBoardsShown = s.measureSideBoards && among(code, {"H11", "H17", "H21", "H31", "H41", "H51"});
    t.sideBoardsStandardEnabled = t.sideBoardsShown && !s.platformConnected;

    // Every kind-5 code begins with "G" or "B", and so does every kind-3 code: each trailer gets the
    // kingpin (when it is measured) and the start-axle selector (when axles are).
    if (t.kind == 5 || IsTrailerType(typeText)) {
        // Types outside this branch keep both flags false whatever the switches say.
        t.kingpin = s.measureKingpin;
        t.startAxleShown = s.measureAxles;
    }

    // After a saved result the standard values belong to the stored record.
    if (s.showingStoredRecord) {
        // This runs last, so it overrides the platform test above; the shown flags are left as
        // they are.
        t.cargoBoxStandardEnabled = false;
        t.sideBoardsStandardEnabled = false;
    }
    return t;
}

} // namespace workflow
