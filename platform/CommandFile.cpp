/*
 * Reads the command file as INI text into a struct of strings, each key from one group with its
 * own default. It also finds the item of a vehicle-type list whose name part equals a given name.
 */
#include "platform/CommandFile.h"

#include "config/SettingsFormats.h"

#include <QFileInfo>
#include <QSettings>

namespace platform {
namespace {

constexpr int kTypeCodeLength = 4; // "H11 "

} // namespace

QString CommandFilePath(const QString& folder)
{
    return folder + u'/' + QLatin1String(kCommandFileName);
}

std::optional<CommandFileVehicle> ReadCommandFile(const QString& path)
{
    // A missing path or a folder gives nothing, so a caller can tell "no command" apart from a
    // file whose keys are all absent.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const QSettings file(path, config::CommandFileFormat());
    const auto value = [&file](const char* key, const char* defaultValue) {
        // The key is the group name, a slash and the key name, the form QSettings uses for a key
        // inside a group.
        const QVariant v = file.value(QStringLiteral("检测信息/") + QString::fromUtf8(key),
                                      QString::fromLatin1(defaultValue));
        // An unquoted "," makes the reader split the value into a list; the text is still one value
        // (an owner's name, say) and must not read as empty.
        if (v.typeId() == QMetaType::QStringList)
            return v.toStringList().join(u',');
        return v.toString();
    };
    CommandFileVehicle v;
    v.serialNumber = value("检验流水号", "");
    v.isNewCar = value("是否新车", "");
    v.plateNo = value("车牌号码", "");
    v.plateType = value("号牌种类", "");
    v.engineNo = value("发动机号", "");
    v.vin = value("底盘号码", "");
    v.vehicleType = value("车辆类型", "");
    v.bodyColour = value("车身颜色", "");
    v.owner = value("车主单位", "");
    v.length = value("出厂长", "0");
    v.width = value("出厂宽", "0");
    v.height = value("出厂高", "0");
    v.checkNo = value("检测次数", "0");
    v.kerbMass = value("出厂重量", "0");
    v.axisDis1 = value("一二轴轴距", "0");
    v.axisDis2 = value("二三轴轴距", "0");
    v.axisDis3 = value("三四轴轴距", "0");
    v.axisDis4 = value("四五轴轴距", "0");
    v.cargoboxLength = value("货箱出厂长", "0");
    v.cargoboxWidth = value("货箱出厂宽", "0");
    v.cargoboxHeight = value("货箱出厂高", "0");
    v.sideBoardHeight = value("栏板高度", "0");
    return v;
}

int MatchVehicleType(const QStringList& items, const QString& name)
{
    if (items.isEmpty())
        return -1;
    for (int i = 0; i < items.size(); ++i) {
        // Items are trimmed before the code is cut off, so leading blanks do not shift the four
        // characters; an item of four characters or fewer compares as empty.
        if (items[i].trimmed().mid(kTypeCodeLength) == name)
            return i;
    }
    // A name in no item falls back to item 0, not -1, so an unknown type selects the first item.
    return 0;
}

} // namespace platform
