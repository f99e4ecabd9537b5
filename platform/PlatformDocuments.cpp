/*
 * Builds every outgoing document as one string through the Document builder. The constructor opens
 * the root and group elements, each field call appends one element, and finish() closes both and
 * converts the result to UTF-8. Encoded fields pass through PercentEncode and plain fields through
 * XmlEscape. Queries use the lower-case declaration with QueryCondition; writes use
 * WriteDocument's upper-case declaration with vehispara. Field order is exactly the order of the
 * calls in each Build function.
 */
#include "platform/PlatformDocuments.h"

#include <QUrl>

namespace platform {
namespace {

constexpr char kQueryDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr char kWriteDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The fixed filing number of the server-time query.
constexpr char kServerTimeFilingNumber[] = "1234567890";
// Photo kind of the outline picture.
constexpr char kOutlinePhotoKind[] = "0359";

bool IsXmlChar(char32_t c)
{
    // This is the XML 1.0 set of permitted characters. For example, U+0001 and U+FFFE are
    // rejected, while tab and U+4E00 are accepted.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// One document: the declaration, root, the group element and its fields in the order added.
class Document
{
public:
    Document(const char* declaration, const char* group) : group_(group)
    {
        // group_ is kept so that finish() can write the matching closing tag.
        text_ = QString::fromLatin1(declaration) + QStringLiteral("<root><") + group_ + u'>';
    }
    // A field the platform percent-decodes.
    Document& encoded(const char* tag, const QString& value) { return field(tag, PercentEncode(value)); }
    // A field inserted as it stands (escaped only where XML needs it).
    Document& plain(const char* tag, const QString& value) { return field(tag, XmlEscape(value)); }
    QByteArray finish() const
    {
        // finish() is const and appends the closing tags to a copy, so calling it again gives the
        // same bytes.
        return (text_ + QStringLiteral("</") + group_ + QStringLiteral("></root>")).toUtf8();
    }

private:
    // Tag names are taken as Latin-1 and are not escaped. content must already be encoded or
    // escaped by encoded() or plain().
    Document& field(const char* tag, const QString& content)
    {
        const QString name = QString::fromLatin1(tag);
        text_ += u'<' + name + u'>' + content + QStringLiteral("</") + name + u'>';
        return *this;
    }

    QString group_;
    QString text_;
};

Document WriteDocument()
{
    return Document(kWriteDeclaration, "vehispara");
}

} // namespace

QString PercentEncode(const QString& text)
{
    // toPercentEncoding, with no extra characters excluded or included, keeps only the unreserved
    // characters. For example, "A B&" becomes "A%20B%26".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString XmlEscape(const QString& text)
{
    QString out;
    // The reserved size is only a lower bound, because each escape adds characters.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            out += QStringLiteral("&amp;");
        } else if (c == u'<') {
            out += QStringLiteral("&lt;");
        } else if (c == u'>') {
            out += QStringLiteral("&gt;");
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || !IsXmlChar(c.unicode())) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray BuildServerTimeQuery(const QString& stationAddress)
{
    // babh always carries the fixed filing number, and only sqip varies.
    return Document(kQueryDeclaration, "QueryCondition")
        .plain("babh", QString::fromLatin1(kServerTimeFilingNumber))
        .plain("sqip", stationAddress)
        .finish();
}

QByteArray BuildVehicleQuery(const VehicleQuery& query)
{
    // In this query only hphm is percent-encoded; every other field is inserted plain.
    return Document(kQueryDeclaration, "QueryCondition")
        .plain("jyjgbh", query.institutionCode)
        .plain("jylsh", query.serialNumber)
        .encoded("hphm", query.plateNo)
        .plain("hpzl", query.plateType)
        .plain("clsbdh", query.vin)
        .plain("sqip", query.stationAddress)
        .finish();
}

QByteArray BuildInspectionStart(const InspectionNotice& start, const QString& serverTime)
{
    // Every field except jyxm and kssj is percent-encoded. jyxm is always kOutlineItem and kssj is
    // the server time as received.
    return WriteDocument()
        .encoded("jylsh", start.vehicle.serialNumber)
        .encoded("jyjgbh", start.station.institutionCode)
        .encoded("jcxdh", start.station.lineCode)
        .encoded("jycs", start.vehicle.checkNo)
        .encoded("hpzl", start.vehicle.plateType)
        .encoded("hphm", start.vehicle.plateNo)
        .encoded("clsbdh", start.vehicle.vin)
        .encoded("gwjysbbh", start.station.deviceCode)
        .plain("jyxm", QString::fromLatin1(kOutlineItem))
        .plain("kssj", serverTime)
        .encoded("sqip", start.station.stationAddress)
        .finish();
}

QByteArray BuildPhotoUpload(const PhotoUpload& photo)
{
    // The Base64 of the photo contains "+", "/" and "=", which percent-encoding turns into %2B,
    // %2F and %3D. pssj is formatted in takenAt's own time zone.
    return WriteDocument()
        .encoded("jylsh", photo.vehicle.serialNumber)
        .encoded("jyjgbh", photo.station.institutionCode)
        .encoded("jcxdh", photo.station.lineCode)
        .encoded("jycs", photo.vehicle.checkNo)
        .encoded("hphm", photo.vehicle.plateNo)
        .plain("hpzl", photo.vehicle.plateType)
        .plain("clsbdh", photo.vehicle.vin)
        .encoded("zp", QString::fromLatin1(photo.photo.toBase64()))
        .plain("pssj", photo.takenAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .plain("jyxm", QString::fromLatin1(kOutlineItem))
        .plain("zpzl", QString::fromLatin1(kOutlinePhotoKind))
        .plain("sqip", photo.station.stationAddress)
        .finish();
}

QByteArray BuildResultUpload(const ResultUpload& r)
{
    // A pass is sent as "1" and a fail as "2". zbzlpd sends the enum's integer instead: 0, 1 or 2.
    const auto verdict = [](bool pass) { return pass ? QStringLiteral("1") : QStringLiteral("2"); };
    // hxnbcd and hxnbkd are always sent as empty elements. hxnbgd is empty when measuredLeftFender
    // holds no value.
    return WriteDocument()
        .encoded("jylsh", r.serialNumber)
        .encoded("jyjgbh", r.station.institutionCode)
        .encoded("jcxdh", r.station.lineCode)
        .plain("jyxm", QString::fromLatin1(kOutlineItem))
        .encoded("jycs", r.checkNo)
        .plain("bzcwkc", r.standardLength)
        .plain("bzcwkk", r.standardWidth)
        .plain("bzcwkg", r.standardHeight)
        .plain("zbzl", r.standardKerbMass)
        .encoded("cwkc", r.measuredLength)
        .encoded("cwkk", r.measuredWidth)
        .encoded("cwkg", r.measuredHeight)
        .plain("clzbzl", r.measuredKerbMass)
        .plain("ccpd", verdict(r.verdicts.length))
        .plain("ckpd", verdict(r.verdicts.width))
        .plain("cgpd", verdict(r.verdicts.height))
        .encoded("clwkccpd", verdict(r.verdicts.outline))
        .plain("zbzlpd", QString::number(int(r.kerbMassVerdict)))
        .encoded("wjr", r.operatorName)
        .plain("sqip", r.station.stationAddress)
        .plain("hxnbcd", QString())
        .plain("hxnbkd", QString())
        .plain("hxnbgd", r.measuredLeftFender.value_or(QString()))
        .finish();
}

QByteArray BuildInspectionEnd(const InspectionNotice& end, const QString& serverTime)
{
    return WriteDocument()
        .encoded("jylsh", end.vehicle.serialNumber)
        .encoded("jyjgbh", end.station.institutionCode)
        .encoded("jcxdh", end.station.lineCode)
        .encoded("jycs", end.vehicle.checkNo)
        .plain("jyxm", QString::fromLatin1(kOutlineItem))
        .encoded("hpzl", end.vehicle.plateType)
        .encoded("hphm", end.vehicle.plateNo)
        .encoded("clsbdh", end.vehicle.vin)
        .encoded("gwjysbbh", end.station.deviceCode)
        .plain("jssj", serverTime)
        .encoded("sqip", end.station.stationAddress)
        .finish();
}

} // namespace platform
