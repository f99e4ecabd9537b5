/*
 * Picks one source for the vehicle to be measured and turns its answer into a LookupOutcome.
 * QueryVehicleInfo checks the result database first, then the command file in command-file mode,
 * then the platform, and calls exactly one of the three from* methods. Each of them fills only the
 * VehicleFields its source provides, so the window keeps whatever stays unset. Trouble is reported
 * through Tell, which chooses between a box and the status line. Only the platform path sets
 * vehicleQueryOk.
 */
#include "platform/VehicleLookup.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "platform/CommandFile.h"
#include "platform/Log.h"
#include "platform/PlatformClient.h"
#include "platform/ResultDatabase.h"

#include <utility>

namespace platform {
namespace {

const QString kNotice = QStringLiteral("提示");
const QString kCannotOpenResultDb = QStringLiteral("无法连接远程数据库，请通知管理员！");
const QString kReadInspectionData = QStringLiteral("读入检测数据");
const QString kNoCommand = QStringLiteral("无法正常获取检查指令，请确定检查指令已发出！");
const QString kNoQueryCondition =
    QStringLiteral("号牌号码和号牌类型或检测流水号，必须输入其中一种查询条件！");
const QString kVehicleQueryFailed = QStringLiteral("无法正常查询车辆登录信息，或不存在外廓尺寸检测项目！");

// A plate shorter than this is taken from the platform's answer; a longer one was typed on purpose.
constexpr int kFullPlateLength = 5;
// A serial number of exactly this length allows a platform query without a plate.
constexpr int kPlatformSerialLength = 17;
// A plate query also needs a plate type of exactly two characters.
constexpr int kPlateTypeLength = 2;

// The box, or in quiet mode the same words in the status line.
void Tell(LookupOutcome& outcome, bool quiet, Notice notice, const QString& statusText)
{
    // quiet holds under automatic checking or remote control; then only the status text is set and
    // no box is shown, otherwise only the box.
    if (quiet)
        outcome.statusText = statusText;
    else
        outcome.box = std::move(notice);
}

QString FirstLine(const QString& text)
{
    // Keeps the text up to the first line break, trimmed, so a multi-line driver error fits the
    // status line: "timeout\nat host" gives "timeout". The box still carries the whole text.
    return text.section(u'\n', 0, 0).trimmed();
}

} // namespace

QString StoredCommandFolder()
{
    // Read anew at each call, so a changed setting counts at the next lookup without building a
    // new VehicleLookup.
    return config::SettingText(config::keys::user::CommandNetFilePath);
}

VehicleLookup::VehicleLookup(PlatformClient& platform, const ResultDatabase& resultDb,
                             FolderSource commandFolder)
    : platform_(platform), resultDb_(resultDb), commandFolder_(std::move(commandFolder))
{
}

LookupOutcome VehicleLookup::QueryVehicleInfo(const LookupForm& form, const LookupModes& modes)
{
    // Quiet under either mode, so a failing source neither stacks boxes on automatic ticks nor
    // blocks the control host.
    const bool quiet = modes.autoCheck || modes.remoteControl;
    // An enabled result database wins over every mode, command-file and remote control included.
    if (resultDb_.enabled())
        return fromResultDatabase(form, quiet);
    if (modes.commandFile)
        return fromCommandFile(form, modes, quiet);
    // Remote control without command-file mode has no source here: ok stays false, with neither
    // box nor status text.
    if (modes.remoteControl)
        return {};
    return fromPlatform(form, quiet);
}

LookupOutcome VehicleLookup::fromResultDatabase(const LookupForm& form, bool quiet)
{
    LookupOutcome outcome;
    outcome.source = LookupSource::ResultDatabase;
    // Looked up by the form's serial number alone; plate and VIN play no part in this path.
    const ResultDbRead read = resultDb_.readVehicle(form.serialNumber);
    switch (read.status) {
    case ResultDbStatus::Done:
        break;
    case ResultDbStatus::NoRow:
        // Without a row there is nothing to measure against: the form keeps what it holds.
        outcome.statusText = QStringLiteral("远程数据库中没有流水号为%1的车辆").arg(form.serialNumber);
        return outcome;
    case ResultDbStatus::Refused:
    case ResultDbStatus::ConnectFailed:
        // A refused login and a failed connection give the same message; the box gets the driver's
        // full text, the status line its first line.
        Tell(outcome, quiet, {Notice::Kind::Critical, kCannotOpenResultDb, read.error},
             kCannotOpenResultDb + u' ' + FirstLine(read.error));
        return outcome;
    case ResultDbStatus::QueryFailed:
        Tell(outcome, quiet, {Notice::Kind::Critical, kReadInspectionData, read.error},
             kReadInspectionData + QStringLiteral("：") + FirstLine(read.error));
        return outcome;
    }
    const ResultDbVehicle& v = read.vehicle;
    VehicleFields& f = outcome.fields;
    f.plateNo = v.plateNo;
    f.plateType = v.plateType;
    f.checkTypeIndex = v.checkTypeIndex();
    f.vehicleType = v.vehicleType;
    f.vin = v.vin;
    f.owner = v.owner;
    f.checkNo = v.checkNo;
    f.length = v.length;
    f.width = v.width;
    f.height = v.height;
    // The kerb mass fills the total-weight field, here and in the other two sources.
    f.totalWeight = v.kerbMass;
    f.cargoboxLength = v.cargoboxLength;
    f.cargoboxWidth = v.cargoboxWidth;
    f.cargoboxHeight = v.cargoboxHeight;
    f.axisDis1 = v.axisDis1;
    f.axisDis2 = v.axisDis2;
    f.axisDis3 = v.axisDis3;
    f.axisDis4 = v.axisDis4;
    outcome.ok = true;
    return outcome;
}

LookupOutcome VehicleLookup::fromCommandFile(const LookupForm& form, const LookupModes& modes, bool quiet)
{
    LookupOutcome outcome;
    outcome.source = LookupSource::CommandFile;
    // The folder is asked for on each call; an absent or unreadable file gives no value.
    const std::optional<CommandFileVehicle> file = ReadCommandFile(CommandFilePath(commandFolder_()));
    if (!file) {
        // The automatic cycle simply tries again on its next tick.
        if (!modes.autoCheck)
            Tell(outcome, quiet, {Notice::Kind::Information, kNotice, kNoCommand}, kNoCommand);
        return outcome;
    }
    VehicleFields& f = outcome.fields;
    f.serialNumber = file->serialNumber;
    f.checkTypeIndex = file->checkTypeIndex();
    f.plateNo = file->plateNo;
    f.vin = file->vin;
    // The file's vehicle type is matched against the form's list; a negative result leaves
    // vehicleTypeIndex unset, so the combo box keeps its selection.
    const int type = MatchVehicleType(form.vehicleTypes, file->vehicleType);
    if (type >= 0)
        f.vehicleTypeIndex = type;
    f.owner = file->owner;
    f.length = file->length;
    f.width = file->width;
    f.height = file->height;
    f.checkNo = file->checkNo;
    f.totalWeight = file->kerbMass;
    f.axisDis1 = file->axisDis1;
    f.axisDis2 = file->axisDis2;
    f.axisDis3 = file->axisDis3;
    f.axisDis4 = file->axisDis4;
    f.cargoboxLength = file->cargoboxLength;
    f.cargoboxWidth = file->cargoboxWidth;
    f.cargoboxHeight = file->cargoboxHeight;
    // The file's single side-board height fills both fender fields.
    f.leftFender = file->sideBoardHeight;
    f.rightFender = file->sideBoardHeight;
    outcome.ok = true;
    return outcome;
}

LookupOutcome VehicleLookup::fromPlatform(const LookupForm& form, bool quiet)
{
    LookupOutcome outcome;
    outcome.source = LookupSource::Platform;
    // Size greater than 4 means at least 5 characters. Worked: plate "AB123" with a two-character
    // type queries by plate; plate "AB12" with a 17-character serial queries by serial; both
    // conditions may hold at once.
    const bool byPlate =
        form.plateNo.size() > kFullPlateLength - 1 && form.plateType.size() == kPlateTypeLength;
    const bool bySerial = form.serialNumber.size() == kPlatformSerialLength;
    if (!byPlate && !bySerial) {
        Tell(outcome, quiet, {Notice::Kind::Information, kNotice, kNoQueryCondition}, kNoQueryCondition);
        return outcome;
    }
    // Every form value is passed, whichever condition made the query possible; the call blocks for
    // one platform exchange.
    const VehicleAnswer answer =
        platform_.queryVehicleData({form.institutionCode, form.serialNumber, form.plateNo, form.plateType,
                                    form.vin, form.stationAddress});
    if (answer.answered) {
        const PlatformVehicle& v = answer.vehicle;
        VehicleFields& f = outcome.fields;
        // Only a plate too short for a plate query is replaced by the platform's; a full plate the
        // operator typed stays.
        if (form.plateNo.size() < kFullPlateLength)
            f.plateNo = v.plateNo;
        f.vin = v.vin;
        f.vehicleType = v.vehicleType;
        f.owner = v.owner;
        f.length = v.length;
        f.width = v.width;
        f.height = v.height;
        f.serialNumber = v.serialNumber;
        f.checkNo = v.checkNo;
        f.totalWeight = v.kerbMass;
        f.axisDis1 = v.axisDis1;
        f.cargoboxLength = v.cargoboxLength;
        f.cargoboxWidth = v.cargoboxWidth;
        f.cargoboxHeight = v.cargoboxHeight;
        f.leftFender = v.cargoboxHeight;
        f.rightFender = v.cargoboxHeight;
    }
    // Set whether or not the platform answered; an unanswered query counts as lacking the outline
    // item.
    outcome.vehicleQueryOk = answer.hasOutlineItem();
    if (!*outcome.vehicleQueryOk) {
        qCInfo(lcPlatform).noquote() << "vehicle query: answered" << answer.answered << "items"
                                     << answer.vehicle.items;
        Tell(outcome, quiet, {Notice::Kind::Information, kNotice, kVehicleQueryFailed}, kVehicleQueryFailed);
    }
    // The request was made: the workflow decides by vehicleQueryOk.
    outcome.ok = true;
    return outcome;
}

} // namespace platform
