/*
 * Runs each platform operation over one SoapCall. It reads the endpoint through endpoint_ when the
 * call is made, builds the document with the PlatformDocuments builders, sends it, logs the
 * exchange, and parses the reply with ParsePlatformAnswer. Queries return structs whose flags
 * distinguish a failed exchange from a refused answer. Writes return the answer's code or one of
 * the fixed failure texts. The start and end notices go through notify(), which first asks
 * getSerTime for the server time and only then builds and writes the document.
 */
#include "platform/PlatformClient.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "platform/Log.h"
#include "platform/PlatformAnswer.h"

#include <utility>

namespace platform {
namespace {

void LogExchange(const char* operation, const char* jkid, const SoapResult& result)
{
    // A success is logged at debug level and a failure as a warning with the SoapResult code and
    // fault. For getSerTime the jkid is logged as empty.
    if (result.ok())
        qCDebug(lcPlatform) << operation << jkid << "Error code: 0";
    else
        qCWarning(lcPlatform).noquote() << operation << jkid << "Error code:" << result.code << result.fault;
}

} // namespace

PlatformEndpoint StoredPlatformEndpoint()
{
    return {config::SettingText(config::keys::user::Endpoint),
            config::SettingText(config::keys::user::Jkxlh)};
}

bool VehicleAnswer::hasOutlineItem() const
{
    // contains() is a case-sensitive substring test on the whole jyxm text. For example, "F1,M1"
    // counts, and so does any text containing "M12".
    return answered && vehicle.items.contains(QLatin1String(kOutlineItem));
}

PlatformClient::PlatformClient(EndpointSource endpoint, PlatformTimeouts timeouts)
    : endpoint_(std::move(endpoint)), soap_(timeouts)
{
}

ServerTimeAnswer PlatformClient::queryServerTime(const QString& stationAddress)
{
    // The endpoint is fetched on every call, so a settings change takes effect with the next
    // query.
    const PlatformEndpoint endpoint = endpoint_();
    const SoapResult result = soap_.queryObjectOut(endpoint.url, endpoint.jkxlh.toUtf8(), kServerTimeQuery,
                                                   BuildServerTimeQuery(stationAddress));
    LogExchange("queryObjectOut", kServerTimeQuery, result);
    ServerTimeAnswer answer;
    // callFailed covers only the exchange itself. A reachable platform that sends a malformed
    // answer, or a code other than "1", leaves callFailed false and time empty.
    if (!result.ok()) {
        answer.callFailed = true;
        return answer;
    }
    const PlatformAnswer parsed = ParsePlatformAnswer(result.text);
    qCDebug(lcPlatform) << kServerTimeQuery << "answer" << parsed.rootName << "code" << parsed.code;
    if (parsed.succeeded())
        answer.time = parsed.field(QStringLiteral("sj"));
    return answer;
}

VehicleAnswer PlatformClient::queryVehicleData(const VehicleQuery& query)
{
    const PlatformEndpoint endpoint = endpoint_();
    const SoapResult result =
        soap_.queryObjectOut(endpoint.url, endpoint.jkxlh.toUtf8(), kVehicleQuery, BuildVehicleQuery(query));
    LogExchange("queryObjectOut", kVehicleQuery, result);
    VehicleAnswer answer;
    // Every failure, whether in transport, parsing or the code, returns answered false with every
    // vehicle field empty.
    if (!result.ok())
        return answer;
    const PlatformAnswer parsed = ParsePlatformAnswer(result.text);
    qCDebug(lcPlatform) << kVehicleQuery << "answer" << parsed.rootName << "code" << parsed.code;
    if (!parsed.succeeded())
        return answer;
    const auto field = [&parsed](const char* name) { return parsed.field(QString::fromLatin1(name)); };
    PlatformVehicle& v = answer.vehicle;
    v.plateNo = field("hphm");
    v.vin = field("clsbdh");
    v.vehicleType = field("cllx");
    v.owner = field("syr");
    v.length = field("cwkc");
    v.width = field("cwkk");
    v.height = field("cwkg");
    v.serialNumber = field("jylsh");
    v.checkNo = field("jycs");
    v.kerbMass = field("zbzl");
    v.axisDis1 = field("zj");
    v.cargoboxLength = field("hxnbcd");
    v.cargoboxWidth = field("hxnbkd");
    v.cargoboxHeight = field("hxnbgd");
    v.items = field("jyxm");
    // answered is set only after all the fields are copied. A field missing from the record is
    // simply left as an empty string.
    answer.answered = true;
    return answer;
}

QString PlatformClient::serverTimeForWrite(const PlatformEndpoint& endpoint, bool* ok)
{
    const SoapResult result = soap_.getSerTime(endpoint.url);
    LogExchange("getSerTime", "", result);
    *ok = result.ok();
    return QString::fromUtf8(result.text);
}

QString PlatformClient::write(const char* jkid, const QByteArray& document, const PlatformEndpoint& endpoint)
{
    const SoapResult result = soap_.writeObjectOut(endpoint.url, endpoint.jkxlh.toUtf8(), jkid, document);
    LogExchange("writeObjectOut", jkid, result);
    // The checks run in order: the transport first, then the parse status. So a reachable platform
    // that sends back blank text gives kNoData, not kCannotConnect.
    if (!result.ok())
        return kCannotConnect;
    const PlatformAnswer parsed = ParsePlatformAnswer(result.text);
    switch (parsed.status) {
    case AnswerStatus::Malformed:
        return kCannotParse;
    case AnswerStatus::Empty:
        return kNoData;
    case AnswerStatus::Parsed:
        break;
    }
    qCDebug(lcPlatform) << jkid << "answer" << parsed.rootName << "code" << parsed.code;
    // The code can be empty when the answer has no code element. Callers compare it with
    // kSuccessCode, so an empty code counts as a refusal.
    return parsed.code;
}

QString PlatformClient::notify(const char* jkid, const InspectionNotice& notice,
                               QByteArray (*build)(const InspectionNotice&, const QString&))
{
    // The endpoint is read once, so the time request and the write that follows go to the same URL
    // with the same serial number.
    const PlatformEndpoint endpoint = endpoint_();
    bool ok = false;
    const QString serverTime = serverTimeForWrite(endpoint, &ok);
    // Without the server time no document is built and nothing is written.
    if (!ok)
        return kNoServerTime;
    return write(jkid, build(notice, serverTime), endpoint);
}

QString PlatformClient::notifyInspectionStart(const InspectionNotice& notice)
{
    return notify(kInspectionStart, notice, BuildInspectionStart);
}

QString PlatformClient::uploadPhoto(const PhotoUpload& photo)
{
    // Photo and result uploads make a single exchange each and do not ask for the server time.
    return write(kPhotoUpload, BuildPhotoUpload(photo), endpoint_());
}

QString PlatformClient::uploadResults(const ResultUpload& results)
{
    return write(kResultUpload, BuildResultUpload(results), endpoint_());
}

QString PlatformClient::notifyInspectionEnd(const InspectionNotice& notice)
{
    return notify(kInspectionEnd, notice, BuildInspectionEnd);
}

} // namespace platform
