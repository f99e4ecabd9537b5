/*
 * Checks the workflow's vehicle-type table: the operator's list of type entries, the code at the
 * start of each entry, the kind VehicleKind gives a type, and the TypeSelection that
 * SelectVehicleType builds from a type and a set of TypeSwitches. Each test feeds literal entries
 * to these functions and compares one field at a time. Every expectation prints the entry, so a
 * changed rule shows which type broke it.
 */
#include "workflow/VehicleTypes.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using workflow::SelectVehicleType;
using workflow::TypeSwitches;

TEST(VehicleTypes, TheListHoldsEveryTypeOnceInTheOperatorsOrder)
{
    const QStringList& list = workflow::VehicleTypeList();
    // The exact count and the entries at fixed positions pin both the length and the order.
    // Inserting or moving one type shifts index 25, 31 or 154 and fails here.
    ASSERT_EQ(list.size(), 166);
    EXPECT_EQ(list.first(), QStringLiteral("K10 大型客车"));
    EXPECT_EQ(list.at(25), QStringLiteral("H11 重型普通货车"));
    EXPECT_EQ(list.at(31), QStringLiteral("H17 重型自卸货车"));
    EXPECT_EQ(list.at(154), QStringLiteral("B2B 中型低平板半挂车"));
    EXPECT_EQ(list.last(), QStringLiteral("X99 其他"));
    QSet<QString> codes;
    for (const QString& entry : list) {
        // Code, one blank, a name.
        ASSERT_GT(entry.size(), 4) << entry.toStdString();
        // A blank at index 3 means every code is exactly three characters long, whatever the name
        // after it.
        EXPECT_EQ(entry.at(3), u' ') << entry.toStdString();
        codes.insert(workflow::TypeCode(entry));
    }
    // This equals the list's size only when no two entries share a code, so the codes are unique
    // keys.
    EXPECT_EQ(codes.size(), 166);
}

TEST(VehicleTypes, KindsFollowTheFirstMatchingRuleOfTheTypeCode)
{
    // Some code pairs share a prefix yet differ in kind, such as H17 giving 8 and H27 giving 0. So
    // the kind depends on the whole code, not on its first letter. "G99" without a name still gets
    // a kind, while an empty text or a bare name gets 0.
    struct Case
    {
        const char* text;
        int kind;
    } cases[] = {
        {"H11 重型普通货车", 0},
        {"H21 中型普通货车", 0},
        {"H17 重型自卸货车", 8},
        {"H27 中型自卸货车", 0},
        {"K11 大型普通客车", 6},
        {"K23 中型卧铺客车", 6},
        {"K33 小型轿车", 1},
        {"K31 小型普通客车", 2},
        {"B18 重型仓栅式半挂车", 5},
        {"G36 轻型仓栅式全挂车", 5},
        {"B15 重型集装箱半挂车", 15},
        {"B14 重型平板半挂车", 4},
        {"G24 中型平板全挂车", 4},
        {"B12 重型厢式半挂车", 3},
        {"G99", 3},
        {"Q11 重型半挂牵引车", 7},
        {"K10 大型客车", 0},
        {"X99 其他", 0},
        {"", 0},
        {"轿车", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workflow::VehicleKind(QString::fromUtf8(c.text)), c.kind) << c.text;
}

TEST(VehicleTypes, CargoBoxAndSideBoardGroupsNeedTheirSwitchAndACodeOfTheirList)
{
    TypeSwitches on;
    // Both measuring switches are on and every other switch keeps its default. The off case below
    // reuses those defaults as TypeSwitches{}.
    on.measureCargoBox = on.measureSideBoards = true;
    struct Case
    {
        const char* text;
        bool cargo, boards;
    } cases[] = {
        {"H11 重型普通货车", true, true},  {"H17 重型自卸货车", true, true},
        {"H12 重型厢式货车", true, false}, {"H52 厢式低速货车", true, false},
        {"H51 普通低速货车", false, true}, {"H14 重型罐式货车", false, false},
        {"K33 小型轿车", false, false},    {"B12 重型厢式半挂车", false, false},
    };
    for (const Case& c : cases) {
        const workflow::TypeSelection t = SelectVehicleType(QString::fromUtf8(c.text), on);
        EXPECT_EQ(t.cargoBoxShown, c.cargo) << c.text;
        EXPECT_EQ(t.cargoBoxStandardEnabled, c.cargo) << c.text;
        EXPECT_EQ(t.sideBoardsShown, c.boards) << c.text;
        EXPECT_EQ(t.sideBoardsStandardEnabled, c.boards) << c.text;
        // With default switches neither group appears for any type, including those that show both
        // groups above.
        const workflow::TypeSelection off = SelectVehicleType(QString::fromUtf8(c.text), TypeSwitches{});
        EXPECT_FALSE(off.cargoBoxShown || off.sideBoardsShown) << c.text;
    }

    // The platform fills the standard values, and a saved record keeps its own: shown, not editable.
    for (bool platform : {true, false}) {
        TypeSwitches s = on;
        s.platformConnected = platform;
        s.showingStoredRecord = !platform;
        // Either a connected platform or a stored record keeps both groups visible but their
        // standard fields disabled. This holds even for a type that enables them when neither flag
        // is set.
        const workflow::TypeSelection t = SelectVehicleType(QStringLiteral("H11 重型普通货车"), s);
        EXPECT_TRUE(t.cargoBoxShown && t.sideBoardsShown);
        EXPECT_FALSE(t.cargoBoxStandardEnabled || t.sideBoardsStandardEnabled);
    }
}

TEST(VehicleTypes, TrailersGetTheKingpinAndTheStartAxleWhenTheyAreMeasured)
{
    TypeSwitches s;
    // With both switches on, the four trailers must get both fields, and the lorry, tractor and
    // car neither.
    s.measureKingpin = s.measureAxles = true;
    for (const char* trailer :
         {"B12 重型厢式半挂车", "B18 重型仓栅式半挂车", "G14 重型平板全挂车", "B15 重型集装箱半挂车"}) {
        const workflow::TypeSelection t = SelectVehicleType(QString::fromUtf8(trailer), s);
        EXPECT_TRUE(t.kingpin) << trailer;
        EXPECT_TRUE(t.startAxleShown) << trailer;
    }
    for (const char* other : {"H11 重型普通货车", "Q11 重型半挂牵引车", "K33 小型轿车"}) {
        const workflow::TypeSelection t = SelectVehicleType(QString::fromUtf8(other), s);
        EXPECT_FALSE(t.kingpin) << other;
        EXPECT_FALSE(t.startAxleShown) << other;
    }
    // With only the axle switch on, the start axle still shows for a trailer, but the kingpin
    // needs its own switch.
    TypeSwitches onlyAxles;
    onlyAxles.measureAxles = true;
    const workflow::TypeSelection t = SelectVehicleType(QStringLiteral("B12 重型厢式半挂车"), onlyAxles);
    EXPECT_FALSE(t.kingpin);
    EXPECT_TRUE(t.startAxleShown);
}

} // namespace
