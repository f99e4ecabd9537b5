#pragma once

#include "platform/PlatformDocuments.h"
#include "platform/SoapCall.h"

#include <QString>

#include <functional>

// The station's operations on the supervision platform: the server time (18C50), the vehicle's
// registration data (18R03) and the four write documents (18C55, 18C63, 18C81, 18C58). Each call is
// self-contained; the endpoint and the interface serial number are read when the call is made, so a
// change on the settings page applies to the next call. Nothing here shows anything: results and
// failure texts go back to the caller.
namespace platform {

// Results of the write operations other than the answer's code.
inline const QString kCannotConnect = QStringLiteral("不能连接服务器");
inline const QString kCannotParse = QStringLiteral("无法解析数据");
inline const QString kNoData = QStringLiteral("无返回数据");
inline const QString kNoServerTime = QStringLiteral("无法获取服务器时间");
// The code of a successful answer.
inline const QString kSuccessCode = QStringLiteral("1");

struct PlatformEndpoint
{
    QString url;   // V1.0/Endpoint, posted to exactly as stored
    QString jkxlh; // V1.0/Jkxlh, the interface serial number
};

// The stored settings, read now.
PlatformEndpoint StoredPlatformEndpoint();

struct ServerTimeAnswer
{
    bool callFailed = false; // the SOAP exchange itself failed
    QString time;            // the sj text of a successful answer; empty otherwise
};

// The 18R03 record as the form uses it (element names in comments). Values as received.
struct PlatformVehicle
{
    QString plateNo;        // hphm
    QString vin;            // clsbdh
    QString vehicleType;    // cllx
    QString owner;          // syr
    QString length;         // cwkc
    QString width;          // cwkk
    QString height;         // cwkg
    QString serialNumber;   // jylsh
    QString checkNo;        // jycs
    QString kerbMass;       // zbzl
    QString axisDis1;       // zj
    QString cargoboxLength; // hxnbcd
    QString cargoboxWidth;  // hxnbkd
    QString cargoboxHeight; // hxnbgd, also both side boards
    QString items;          // jyxm, the inspection items
};

struct VehicleAnswer
{
    bool answered = false; // the exchange worked and the answer's code was "1"; vehicle is valid
    PlatformVehicle vehicle;
    // The vehicle is to be inspected for its outline: jyxm contains "M1" (case-sensitive).
    bool hasOutlineItem() const;
};

// Thread contract: as SoapCall; one thread at a time. Each operation blocks for at most the
// exchanges it makes (one, or two for the start and end notices) times connect + 2 × io.
class PlatformClient
{
public:
    using EndpointSource = std::function<PlatformEndpoint()>;

    explicit PlatformClient(EndpointSource endpoint = StoredPlatformEndpoint, PlatformTimeouts timeouts = {});

    ServerTimeAnswer queryServerTime(const QString& stationAddress);
    VehicleAnswer queryVehicleData(const VehicleQuery& query);

    // The answer's code ("1" is success), or kCannotConnect, kCannotParse, kNoData, kNoServerTime.
    // The start and end notices first ask for the server time and send it as kssj / jssj; without it
    // nothing is sent.
    QString notifyInspectionStart(const InspectionNotice& notice);
    QString uploadPhoto(const PhotoUpload& photo);
    QString uploadResults(const ResultUpload& results);
    QString notifyInspectionEnd(const InspectionNotice& notice);

private:
    QString write(const char* jkid, const QByteArray& document, const PlatformEndpoint& endpoint);
    QString serverTimeForWrite(const PlatformEndpoint& endpoint, bool* ok);
    // The server time first, then the document built with it.
    QString notify(const char* jkid, const InspectionNotice& notice,
                   QByteArray (*build)(const InspectionNotice&, const QString&));

    EndpointSource endpoint_;
    SoapCall soap_;
};

} // namespace platform
