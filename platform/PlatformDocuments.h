#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The XML documents the station sends to the supervision platform, as pure functions over values.
// Every document is one line of UTF-8 without blanks between the tags:
//
//   queries (18C50, 18R03)  <?xml version="1.0"
//   encoding="utf-8"?><root><QueryCondition>…</QueryCondition></root> writes  (18C55 … 18C58) <?xml
//   version="1.0" encoding="UTF-8"?><root><vehispara>…</vehispara></root>
//
// A field is either percent-encoded (the platform decodes it; only A–Z a–z 0–9 - . _ ~ stay as they
// are) or inserted as it stands. A field inserted as it stands is still XML-escaped ("&", "<", ">"),
// because plates, VINs, owners and standard values come from outside and must not change the
// document's structure; a value without those characters is inserted byte for byte. Characters that
// XML 1.0 cannot carry at all (control characters other than tab, line feed and carriage return) are
// sent as U+FFFD, so that the document stays well-formed.
namespace platform {

// Interface codes (jkid) of the documents.
inline constexpr char kServerTimeQuery[] = "18C50";
inline constexpr char kVehicleQuery[] = "18R03";
inline constexpr char kInspectionStart[] = "18C55";
inline constexpr char kPhotoUpload[] = "18C63";
inline constexpr char kResultUpload[] = "18C81";
inline constexpr char kInspectionEnd[] = "18C58";

// The outline-dimension inspection item, sent as jyxm of every write document.
inline constexpr char kOutlineItem[] = "M1";

// RFC 3986 percent-encoding of the text's UTF-8 bytes, upper-case hexadecimal digits.
QString PercentEncode(const QString& text);
// Element content: "&", "<" and ">" escaped, characters XML cannot carry replaced by U+FFFD.
QString XmlEscape(const QString& text);

// What identifies this station to the platform.
struct StationIdentity
{
    QString institutionCode; // jyjgbh, setting Jyjgbh
    QString deviceCode;      // gwjysbbh, setting Gwjysbbh
    QString lineCode;        // jcxdh, the SETTING row's line code
    QString stationAddress;  // sqip, setting LocalIP
};

// The vehicle under inspection as the form shows it.
struct InspectionVehicle
{
    QString serialNumber; // jylsh
    QString checkNo;      // jycs, inspection count
    QString plateType;    // hpzl, text of the plate-type selector
    QString plateNo;      // hphm
    QString vin;          // clsbdh
};

struct VehicleQuery
{
    QString institutionCode;
    QString serialNumber;
    QString plateNo;
    QString plateType;
    QString vin;
    QString stationAddress;
};

// Start (18C55) and end (18C58) of the inspection.
struct InspectionNotice
{
    StationIdentity station;
    InspectionVehicle vehicle;
};

struct PhotoUpload
{
    StationIdentity station;
    InspectionVehicle vehicle;
    QByteArray photo;  // the picture file's bytes, sent as Base64
    QDateTime takenAt; // pssj: the time of the upload on the local clock
};

// Verdicts as the platform knows them: "1" pass, "2" fail.
struct OutlineVerdicts
{
    bool length = false;
    bool width = false;
    bool height = false;
    bool outline = false;
};

// Kerb-mass verdict of the judgement: 1 pass, 2 fail, 0 not judged (sent as that digit).
enum class KerbMassVerdict { NotJudged = 0, Pass = 1, Fail = 2 };

// The field texts are sent as the form shows them (no reformatting of numbers).
struct ResultUpload
{
    StationIdentity station;
    QString serialNumber;
    QString checkNo;
    QString standardLength, standardWidth, standardHeight, standardKerbMass;
    QString measuredLength, measuredWidth, measuredHeight, measuredKerbMass;
    OutlineVerdicts verdicts;
    KerbMassVerdict kerbMassVerdict = KerbMassVerdict::NotJudged;
    QString operatorName; // wjr
    // hxnbgd: the measured left side-board height when side boards are measured, else nothing (sent
    // empty).
    std::optional<QString> measuredLeftFender;
};

QByteArray BuildServerTimeQuery(const QString& stationAddress);
QByteArray BuildVehicleQuery(const VehicleQuery& query);
// serverTime (kssj, jssj) is getSerTime's text, sent as received.
QByteArray BuildInspectionStart(const InspectionNotice& start, const QString& serverTime);
QByteArray BuildPhotoUpload(const PhotoUpload& photo);
QByteArray BuildResultUpload(const ResultUpload& results);
QByteArray BuildInspectionEnd(const InspectionNotice& end, const QString& serverTime);

} // namespace platform
