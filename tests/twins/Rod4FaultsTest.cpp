// Faults as the command line and the lane's control commands spell them.
#include "twins/Rod4Faults.h"

#include <gtest/gtest.h>

using twins::Rod4Faults;

namespace {

TEST(Rod4Faults, ParsesEachFaultOnTopOfTheOthers)
{
    struct Case
    {
        const char* text;
        const char* result; // Rod4FaultsText after adding the fault to "split"; nullptr: refused
    };
    const Case cases[] = {
        {"garbage", "garbage:1 split"},
        {"garbage:3", "garbage:3 split"},
        {"split", "split"},
        {"drop", "split drop:once"},
        {"drop:once", "split drop:once"},
        {"drop:50", "split drop:50"},
        {"stall", "split stall:once:2000"},
        {"stall:once:300", "split stall:once:300"},
        {"stall:5", "split stall:5:2000"},
        {"stall:5:300", "split stall:5:300"},
        {"none", "none"},
        // A count of 0 would silently switch the fault off; "none" is the way to do that.
        {"garbage:0", nullptr},
        {"drop:0", nullptr},
        {"stall:5:0", nullptr},
        {"stall:x", nullptr},
        {"drop:-1", nullptr},
        {"drop:1x", nullptr},
        {"split:2", nullptr},
        {"none:1", nullptr},
        {"melt", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rod4Faults faults;
        faults.split = true;
        const bool ok = twins::ParseRod4Fault(c.text, faults);
        EXPECT_EQ(ok, c.result != nullptr);
        EXPECT_EQ(twins::Rod4FaultsText(faults), c.result ? c.result : "split")
            << "refused text changes nothing";
    }
}

} // namespace
