// The six platform documents against golden files written by hand from the document tables: the
// bytes are the contract with the platform.
#include "platform/PlatformDocuments.h"
#include "QtPrinting.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace platform;

QByteArray Golden(const char* jkid)
{
    QFile file(QStringLiteral(KESTRAN_TEST_DATA "/documents/%1.xml").arg(QLatin1String(jkid)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << jkid;
    return file.readAll();
}

// A vehicle whose VIN holds the characters XML reserves, and a Chinese plate.
StationIdentity Station()
{
    return {QStringLiteral("4400000001"), QStringLiteral("44000000010001"), QStringLiteral("01"),
            QStringLiteral("127.0.0.1")};
}

InspectionVehicle Vehicle()
{
    return {QStringLiteral("44000000012014051"), QStringLiteral("1"), QStringLiteral("02"),
            QStringLiteral("鄂A12345"), QStringLiteral("LVSHCAMB1CE0<&>1")};
}

// Both queries are built from fixed text only, so the bytes are stable from run to run. The
// vehicle query reuses the vehicle fields, so the golden file pins down the VIN's reserved
// characters and the Chinese plate inside a query.
TEST(PlatformDocuments, QueriesMatchTheGoldenBytes)
{
    // The server-time query takes nothing but the station address.
    EXPECT_EQ(BuildServerTimeQuery(QStringLiteral("127.0.0.1")), Golden(kServerTimeQuery));
    const InspectionVehicle v = Vehicle();
    EXPECT_EQ(BuildVehicleQuery({QStringLiteral("4400000001"), v.serialNumber, v.plateNo, v.plateType, v.vin,
                                 QStringLiteral("127.0.0.1")}),
              Golden(kVehicleQuery));
}

// Start and end are built from one notice and differ only in the time text passed in. The photo
// and result documents reuse the same station and vehicle, so all four golden files must agree on
// those fields.
TEST(PlatformDocuments, WritesMatchTheGoldenBytes)
{
    const InspectionNotice notice{Station(), Vehicle()};
    EXPECT_EQ(BuildInspectionStart(notice, QStringLiteral("2024-05-06 07:08:09")), Golden(kInspectionStart));
    EXPECT_EQ(BuildInspectionEnd(notice, QStringLiteral("2024-05-06 07:18:09")), Golden(kInspectionEnd));

    // The photo bytes include values above 0x7F, so the golden file also fixes how raw binary
    // content is carried.
    const PhotoUpload photo{Station(), Vehicle(), QByteArray("\xff\xd8\xff\xe0 photo"),
                            QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10))};
    EXPECT_EQ(BuildPhotoUpload(photo), Golden(kPhotoUpload));

    ResultUpload results;
    results.station = Station();
    results.serialNumber = Vehicle().serialNumber;
    results.checkNo = QStringLiteral("1");
    results.standardLength = QStringLiteral("9000");
    results.standardWidth = QStringLiteral("2500");
    results.standardHeight = QStringLiteral("3500<&"); // standard values come from outside too
    results.standardKerbMass = QStringLiteral("8000");
    results.measuredLength = QStringLiteral("9012");
    results.measuredWidth = QStringLiteral("2498");
    results.measuredHeight = QStringLiteral("3601");
    results.measuredKerbMass = QStringLiteral("8100");
    // Two passes and two fails, so the golden file fixes the encoding of both verdicts.
    results.verdicts = {true, true, false, false};
    results.kerbMassVerdict = KerbMassVerdict::Pass;
    results.operatorName = QStringLiteral("张三");
    results.measuredLeftFender = QStringLiteral("612");
    EXPECT_EQ(BuildResultUpload(results), Golden(kResultUpload));
}

// Each case starts from a default ResultUpload and sets only the kerb mass verdict and the left
// fender. It then looks for one element by substring, so the rest of the document is not checked
// here. Fail gives 2, NotJudged gives 0, and an absent fender (nullopt) gives an empty element
// rather than a zero. A measured value is written verbatim, minus sign included.
TEST(PlatformDocuments, ResultVerdictsAndSideBoard)
{
    struct Case
    {
        const char* name;
        KerbMassVerdict kerbMass;
        std::optional<QString> fender;
        const char* expected;
    };
    const Case cases[] = {
        {"kerb mass failed", KerbMassVerdict::Fail, std::nullopt, "<zbzlpd>2</zbzlpd>"},
        // Weighing off: the mass was not judged, and the document says so instead of "pass".
        {"kerb mass not judged", KerbMassVerdict::NotJudged, std::nullopt, "<zbzlpd>0</zbzlpd>"},
        {"side boards not measured", KerbMassVerdict::Pass, std::nullopt, "<hxnbgd></hxnbgd>"},
        {"side boards measured", KerbMassVerdict::Pass, QStringLiteral("-12"), "<hxnbgd>-12</hxnbgd>"},
    };
    for (const Case& c : cases) {
        ResultUpload results;
        results.kerbMassVerdict = c.kerbMass;
        results.measuredLeftFender = c.fender;
        EXPECT_TRUE(BuildResultUpload(results).contains(c.expected)) << c.name;
    }
}

// Only A–Z, a–z, 0–9 and "-._~" pass through unchanged. Every other UTF-8 byte becomes %XX in
// upper-case hex. A blank becomes %20, not "+", and "%" itself becomes %25, so the encoding cannot
// be mistaken for text that was already encoded.
TEST(PlatformDocuments, PercentEncoding)
{
    struct Case
    {
        const char* name;
        QString text;
        const char* encoded;
    };
    const Case cases[] = {
        {"unreserved characters stay", QStringLiteral("AZaz09-._~"), "AZaz09-._~"},
        // Each Chinese character is three UTF-8 bytes, nine characters when encoded.
        {"Chinese plate", QStringLiteral("鄂A12345"), "%E9%84%82A12345"},
        {"reserved and blank", QStringLiteral("a b/c?d=e&f+g%"), "a%20b%2Fc%3Fd%3De%26f%2Bg%25"},
        {"markup", QStringLiteral("<&>\""), "%3C%26%3E%22"},
        {"empty", QString(), ""},
    };
    // The encoded text is pure ASCII, so Latin-1 conversion of the expected value is exact.
    for (const Case& c : cases)
        EXPECT_EQ(PercentEncode(c.text), QString::fromLatin1(c.encoded)) << c.name;
}

// Only <, > and & are replaced; quotes and apostrophes stay, and an existing entity is escaped
// again. Characters that XML 1.0 forbids become U+FFFD, one for each UTF-16 unit: two control
// characters give two replacements. A valid surrogate pair outside the BMP is kept whole.
TEST(PlatformDocuments, XmlEscaping)
{
    struct Case
    {
        const char* name;
        QString text;
        QString escaped;
    };
    const Case cases[] = {
        {"ordinary values are byte-identical", QStringLiteral("鄂A12345 9000.5 \"x\" 'y'"),
         QStringLiteral("鄂A12345 9000.5 \"x\" 'y'")},
        {"markup", QStringLiteral("a<b>&c"), QStringLiteral("a&lt;b&gt;&amp;c")},
        {"an entity stays text", QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {"tab and line ends stay", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        // XML 1.0 cannot carry these at all; the document must stay well-formed.
        {"control characters", QStringLiteral("a") + QChar(0x01) + QChar(0x1F) + QStringLiteral("b"),
         QStringLiteral("a\uFFFD\uFFFDb")},
        {"a lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
         QStringLiteral("a\uFFFDb")},
        {"a character outside the BMP", QStringLiteral("a\U0001F600b"), QStringLiteral("a\U0001F600b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlEscape(c.text), c.escaped) << c.name;
}

} // namespace
