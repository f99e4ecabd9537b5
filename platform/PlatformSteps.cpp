/*
 * Turns the answers of PlatformClient and ResultDatabase into outcome values for the window. Each
 * step compares a returned code with kSuccessCode, logs any refusal, and appends Notice values in
 * the order they are to be shown. ReportSavedRecord makes its three uploads one after another and
 * carries on past failures. Nothing here shows anything itself.
 */
#include "platform/PlatformSteps.h"

#include "platform/Log.h"
#include "platform/PlatformClient.h"

#include <QFile>

namespace platform {
namespace {

const QString kUploadTitle = QStringLiteral("上传数据");
const QString kUploadFailed = QStringLiteral("上传数据到服务器失败！");
const QString kPhotoTitle = QStringLiteral("上传外廓尺寸图片数据");
const QString kPhotoFailedTitle = QStringLiteral("上传外廓尺寸图片数据1");
const QString kCannotOpenResultDb = QStringLiteral("无法连接远程数据库，请通知管理员！");
const QString kSaveData = QStringLiteral("保存数据");

Notice Success(const QString& title, const QString& text)
{
    // Successes are Information notices and refusals are Warning notices. Only
    // ExportToResultDatabase builds Critical notices.
    return {Notice::Kind::Information, title, text};
}

Notice Failure(const QString& title, const QString& text)
{
    return {Notice::Kind::Warning, title, text};
}

} // namespace

ClockSyncOutcome SyncClockWithPlatform(PlatformClient& platform, const QString& stationAddress,
                                       sys::WallClock& clock)
{
    ClockSyncOutcome outcome;
    const ServerTimeAnswer answer = platform.queryServerTime(stationAddress);
    // serverTime is copied even when the clock is not set. It is empty after a failed call or a
    // refused answer.
    outcome.serverTime = answer.time;
    if (answer.callFailed) {
        outcome.logText = QStringLiteral("server time: the platform could not be reached");
    } else {
        // A reachable platform that refuses the query still reaches this call, with an empty time.
        // outcome.set follows setting.set, and the setting's error text goes into logText.
        const ClockSetting setting = SetClockFromServerTime(answer.time, clock);
        outcome.set = setting.set;
        if (!setting.set)
            outcome.logText = QStringLiteral("server time: clock not set: ") + setting.error;
    }
    // Each call writes exactly one log line, either the info line or the warning line.
    if (outcome.set)
        qCInfo(lcPlatform).noquote() << "clock set to the server time" << answer.time;
    else
        qCWarning(lcPlatform).noquote() << outcome.logText;
    return outcome;
}

StepOutcome NotifyPlatformOfStart(PlatformClient& platform, bool vehicleQueryOk,
                                  const InspectionNotice& notice)
{
    StepOutcome outcome;
    // No exchange is made in this case, and statusText stays empty, unlike the refusal path below.
    if (!vehicleQueryOk) {
        outcome.notices.append(
            Failure(QStringLiteral("提示"),
                    QStringLiteral("联网测量前必须联网检索到本车辆信息，且确保有外廓尺寸检测项目！")));
        return outcome;
    }
    const QString result = platform.notifyInspectionStart(notice);
    // result can be a code or one of the client's failure texts. Anything other than "1" stops the
    // start.
    if (result == kSuccessCode) {
        outcome.ok = true;
        return outcome;
    }
    qCWarning(lcPlatform).noquote() << "start notice refused:" << result;
    const QString text = QStringLiteral("无法联网通知服务器！");
    outcome.notices.append(Failure(QStringLiteral("开始测量"), text));
    outcome.statusText = text;
    return outcome;
}

StepOutcome ReportSavedRecord(PlatformClient& platform, const ResultUpload& results,
                              const InspectionNotice& notice, const QString& photoPath,
                              const sys::WallClock& clock)
{
    StepOutcome outcome;
    // Each failure clears allAccepted, but none of them skips the later uploads.
    bool allAccepted = true;

    const QString resultCode = platform.uploadResults(results);
    if (resultCode == kSuccessCode) {
        outcome.notices.append(Success(kUploadTitle, QStringLiteral("数据成功上传到服务器！")));
    } else {
        allAccepted = false;
        qCWarning(lcPlatform).noquote() << "results refused:" << resultCode;
        outcome.notices.append(Failure(kUploadTitle, kUploadFailed));
    }

    // The whole file is read into memory. If it cannot be opened, no photo exchange is made, but
    // the end notice is still sent.
    QFile picture(photoPath);
    if (picture.open(QIODevice::ReadOnly)) {
        // The station comes from results, the vehicle from notice, and takenAt is the clock's time
        // at this moment.
        PhotoUpload photo{results.station, notice.vehicle, picture.readAll(), clock.now()};
        const QString photoCode = platform.uploadPhoto(photo);
        if (photoCode == kSuccessCode) {
            outcome.notices.append(
                Success(kPhotoTitle, QStringLiteral("第一外廓尺寸图片数据成功上传到服务器！")));
        } else {
            allAccepted = false;
            qCWarning(lcPlatform).noquote() << "photo refused:" << photoCode;
            outcome.notices.append(Failure(kPhotoFailedTitle, kUploadFailed));
        }
    } else {
        allAccepted = false;
        qCWarning(lcPlatform).noquote() << "cannot read the photo" << photoPath << picture.errorString();
        outcome.notices.append(
            Failure(kPhotoFailedTitle, QStringLiteral("无法打开外廓尺寸图片请检查图片是否存在！")));
    }

    const QString endCode = platform.notifyInspectionEnd(notice);
    if (endCode == kSuccessCode) {
        outcome.notices.append(Success(kUploadTitle, QStringLiteral("通知服务器完成测量！")));
    } else {
        allAccepted = false;
        qCWarning(lcPlatform).noquote() << "end notice refused:" << endCode;
        outcome.notices.append(Failure(kUploadTitle, QStringLiteral("无法通知服务器完成测量！")));
    }
    // For example, if the results are accepted, the photo file is missing and the end notice is
    // accepted, the outcome holds an Information, a Warning and an Information notice, and ok is
    // false.
    outcome.ok = allAccepted;
    return outcome;
}

StepOutcome ExportToResultDatabase(const ResultDatabase& resultDb, const ResultDbRecord& record)
{
    StepOutcome outcome;
    const ResultDbWrite write = resultDb.writeResults(record);
    // Every status returns from its own case, and only Done sets ok.
    switch (write.status) {
    case ResultDbStatus::Done:
        outcome.ok = true;
        return outcome;
    case ResultDbStatus::Refused:
    // Both statuses share the same title and status text. write.error goes into the notice's text.
    case ResultDbStatus::ConnectFailed:
        outcome.notices.append({Notice::Kind::Critical, kCannotOpenResultDb, write.error});
        outcome.statusText = kCannotOpenResultDb;
        return outcome;
    case ResultDbStatus::QueryFailed:
        outcome.notices.append({Notice::Kind::Critical, kSaveData, write.error});
        // The status line keeps only the error's first line. For example, "timeout\ndetail" gives
        // kSaveData followed by "：timeout".
        outcome.statusText = kSaveData + QStringLiteral("：") + write.error.section(u'\n', 0, 0);
        return outcome;
    case ResultDbStatus::NoRow: {
        const QString text =
            QStringLiteral("远程数据库中没有流水号为%1的车辆，结果未写入").arg(record.serialNumber);
        outcome.notices.append({Notice::Kind::Critical, kSaveData, text});
        outcome.statusText = text;
        return outcome;
    }
    }
    return outcome;
}

} // namespace platform
