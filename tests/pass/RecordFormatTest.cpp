// Names of recorded passes.
#include "pass/RecordFormat.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(RecordPrefix, NamesThePassAndNeverTakesAnEarlierOnesFiles)
{
    const QDateTime at(QDate(2016, 11, 5), QTime(14, 7, 9));
    // The prefix is the Datas folder, the lane number, then R with date and time down to the
    // second, ending in $.
    EXPECT_EQ(MakeRecordPrefix(3, at), "Datas//3//R20161105_140709$");
    struct Case
    {
        const char* name;
        QStringList present;
        const char* expected;
    };
    // A taken name gets _2, then _3; the checker is asked about more than one file per candidate
    // name, so one file of a pass alone makes its name taken.
    const Case cases[] = {
        {"a free name", {}, "Datas//3//R20161105_140709$"},
        // Any file of a pass takes its name: the light curtain's alone too.
        {"a pass in the same second",
         {"Datas//3//R20161105_140709$Pin.rec"},
         "Datas//3//R20161105_140709_2$"},
        {"two of them",
         {"Datas//3//R20161105_140709$0.rec", "Datas//3//R20161105_140709_2$F.rec"},
         "Datas//3//R20161105_140709_3$"},
    };
    for (const Case& c : cases) {
        // The lambda answers from the case's list, so no real files are needed.
        const QString prefix =
            NewRecordPrefix(3, at, [&c](const QString& path) { return c.present.contains(path); });
        EXPECT_EQ(prefix, c.expected) << c.name;
    }
}

} // namespace
