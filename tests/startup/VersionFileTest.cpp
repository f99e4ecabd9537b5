// The updater's version files.
#include "startup/VersionFile.h"

#include <gtest/gtest.h>

namespace {

// The first version element in document order wins, and the element name must match case exactly.
// Any XML error leaves the version empty and sets both an error text and a positive line number.
TEST(VersionFileTest, ReadVersion)
{
    struct Case
    {
        const char* name;
        const char* document;
        const char* version;
        bool error;
    };
    const Case cases[] = {
        {"plain", "<update><version>202405061200</version></update>", "202405061200", false},
        {"nested, first one wins",
         "<a><b><version>202401010000</version></b><version>209912312359</version></a>", "202401010000",
         false},
        {"declaration and blanks", "<?xml version=\"1.0\"?>\n<u>\n  <version>202405061200</version>\n</u>\n",
         "202405061200", false},
        {"no version element", "<update><name>x</name></update>", "", false},
        {"element name differs in case", "<update><Version>202405061200</Version></update>", "", false},
        // A version before the damage does not count: the document is not read.
        {"broken after the version", "<update><version>202405061200</version><oops></update>", "", true},
        {"empty file", "", "", true},
        {"not XML", "202405061200", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const startup::VersionRead read = startup::ReadVersion(QByteArray(c.document));
        EXPECT_EQ(read.version, QString::fromLatin1(c.version));
        EXPECT_EQ(!read.error.isEmpty(), c.error);
        // A line number is only expected when the document failed to parse.
        if (c.error) {
            EXPECT_GT(read.line, 0);
        }
    }
}

TEST(VersionFileTest, VersionStamp)
{
    // Exactly 12 digits, read as year, month, day, hour and minute: 202405061230 gives 2024-05-06
    // 12:30. A wrong length, a separator, month 13, a letter or a leading blank all give an
    // invalid QDateTime.
    EXPECT_EQ(startup::VersionStamp("202405061230"), QDateTime(QDate(2024, 5, 6), QTime(12, 30)));
    for (const char* bad : {"", "20240506123", "2024050612300", "2024-05-0612", "202413061230",
                            "20240506123x", " 202405061230"})
        EXPECT_FALSE(startup::VersionStamp(QString::fromLatin1(bad)).isValid()) << bad;
}

} // namespace
