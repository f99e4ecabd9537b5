// The platform's answer documents as the station reads them.
#include "platform/PlatformAnswer.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using platform::AnswerStatus;
using platform::ParsePlatformAnswer;

TEST(PlatformAnswer, StatusCodeAndRecord)
{
    struct Case
    {
        const char* name;
        const char* text;
        AnswerStatus status;
        const char* code;
        bool hasRecord;
    };
    // Each case gives the expected status, the code text and whether a record was found.
    const Case cases[] = {
        {"success with a record",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><code>1</code><message>ok</message></head>"
         "<body><veh><hphm>A</hphm><jyxm>M1,M2</jyxm></veh></body></root>",
         AnswerStatus::Parsed, "1", true},
        {"write answer without a body", "<root><head><code>1</code></head></root>", AnswerStatus::Parsed, "1",
         false},
        {"error code", "<root><head><code>-1</code><message>x</message></head></root>", AnswerStatus::Parsed,
         "-1", false},
        // The code is read from the first child element only, whatever its name.
        {"code in another head", "<response><h><code>$E</code></h><code>1</code></response>",
         AnswerStatus::Parsed, "$E", false},
        {"code not in the first child", "<root><x/><head><code>1</code></head></root>", AnswerStatus::Parsed,
         "", false},
        {"no code element", "<root><head/></root>", AnswerStatus::Parsed, "", false},
        {"blanks between elements", "<root>\n  <head>\n    <code>1</code>\n  </head>\n</root>\n",
         AnswerStatus::Parsed, "1", false},
        {"empty body", "<root><head><code>1</code></head><body/></root>", AnswerStatus::Parsed, "1", false},
        {"empty text", "", AnswerStatus::Empty, "", false},
        {"only blanks", " \r\n\t", AnswerStatus::Empty, "", false},
        {"not closed", "<root><head><code>1</code>", AnswerStatus::Malformed, "", false},
        {"not XML", "Internal Server Error", AnswerStatus::Malformed, "", false},
        {"two roots", "<a/><b/>", AnswerStatus::Malformed, "", false},
        {"declaration only", "<?xml version=\"1.0\"?>", AnswerStatus::Malformed, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::PlatformAnswer answer = ParsePlatformAnswer(QByteArray(c.text));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.code, QString::fromLatin1(c.code));
        EXPECT_EQ(answer.record.has_value(), c.hasRecord);
        // succeeded() must hold exactly when the text parsed and the code is "1"; codes -1, $E and
        // empty all count as failure.
        EXPECT_EQ(answer.succeeded(), c.status == AnswerStatus::Parsed && qstrcmp(c.code, "1") == 0);
    }
}

TEST(PlatformAnswer, FieldsAreTakenAsReceived)
{
    // Two veh records: fields come from the first one only, so hphm is never "second".
    const platform::PlatformAnswer answer = ParsePlatformAnswer(
        "<root><head><code>1</code></head><body><veh id=\"0\"><hphm>%E9%84%82A</hphm><syr>湖北&amp;运输</syr>"
        "<cwkc> 9000 </cwkc><cwkc>1</cwkc><empty/></veh><veh><hphm>second</hphm></veh></body></root>");
    ASSERT_TRUE(answer.succeeded());
    EXPECT_EQ(answer.rootName, u"root");
    // No percent-decoding, no trimming; the first element of a name counts; a missing one is empty.
    EXPECT_EQ(answer.field(QStringLiteral("hphm")), u"%E9%84%82A");
    // The &amp; entity is decoded by the XML reading, unlike the percent escapes in hphm, which
    // stay as they arrived.
    EXPECT_EQ(answer.field(QStringLiteral("syr")), u"湖北&运输"_qs);
    // Of the two cwkc elements the first one wins, with its surrounding blanks kept.
    EXPECT_EQ(answer.field(QStringLiteral("cwkc")), u" 9000 ");
    EXPECT_EQ(answer.field(QStringLiteral("empty")), u"");
    EXPECT_EQ(answer.field(QStringLiteral("jyxm")), u"");
}

TEST(PlatformAnswer, TheBytesAreUtf8WhateverTheDeclarationSays)
{
    // The declaration says GBK, but toUtf8 produced the bytes; reading them as UTF-8 gives the
    // original characters back.
    const QByteArray text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root><head><code>1</code></head>"
                       "<body><r><syr>湖北</syr></r></body></root>")
            .toUtf8();
    EXPECT_EQ(ParsePlatformAnswer(text).field(QStringLiteral("syr")), u"湖北"_qs);
}

} // namespace
