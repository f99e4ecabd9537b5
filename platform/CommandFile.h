#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command file "TestCmd.flag" a control host drops into the command folder: GBK INI text read
// with the command-file reader (config/SettingsFormats.h), every key in the group "检测信息".
namespace platform {

inline constexpr char kCommandFileName[] = "TestCmd.flag";

// The command folder (V1.0/CommandNetFilePath) followed by "/TestCmd.flag".
QString CommandFilePath(const QString& folder);

// The keys as read, absent keys with their defaults ("" for texts, "0" for numbers).
struct CommandFileVehicle
{
    QString serialNumber;                                  // 检验流水号
    QString isNewCar;                                      // 是否新车: "否" for a vehicle in use
    QString plateNo;                                       // 车牌号码
    QString plateType;                                     // 号牌种类 (read, not used)
    QString engineNo;                                      // 发动机号 (read, not used)
    QString vin;                                           // 底盘号码
    QString vehicleType;                                   // 车辆类型: the type name without its code
    QString bodyColour;                                    // 车身颜色 (read, not used)
    QString owner;                                         // 车主单位
    QString length, width, height;                         // 出厂长, 出厂宽, 出厂高
    QString checkNo;                                       // 检测次数
    QString kerbMass;                                      // 出厂重量
    QString axisDis1, axisDis2, axisDis3, axisDis4;        // 一二轴轴距 … 四五轴轴距
    QString cargoboxLength, cargoboxWidth, cargoboxHeight; // 货箱出厂长, 货箱出厂宽, 货箱出厂高
    QString sideBoardHeight;                               // 栏板高度

    // Item of the check-type selector: 0 vehicle in use, 1 new vehicle.
    int checkTypeIndex() const { return isNewCar == u"否" ? 0 : 1; }
};

// Nothing when the file does not exist. A malformed file gives the keys read before the fault.
std::optional<CommandFileVehicle> ReadCommandFile(const QString& path);

// The vehicle-type item for a type name: the first item whose text, trimmed and without its first
// four characters (the three-character code and the blank), equals the name; item 0 when none does
// (and -1 for an empty list).
int MatchVehicleType(const QStringList& items, const QString& name);

} // namespace platform
