/*
 * Connects the workflow's platform, result-database and vehicle-lookup interfaces to their
 * platform-side clients and hands them out through StationLinks. Every call that can block runs
 * through a WaitingCalls. The calling thread keeps its event loop turning and shows a waiting text
 * while the call runs. The wait gives up after a limit derived from the client's own timeouts plus
 * a margin. A call that gives up, or is refused because the previous one is still running, counts
 * as failed and yields a fallback result. Each link's clients are touched only by its worker;
 * arguments are converted on the calling thread and captured by value.
 */
#include "platform/StationLinks.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "platform/CallQueue.h"
#include "platform/ClockSync.h"
#include "platform/Log.h"
#include "platform/PlatformClient.h"
#include "platform/PlatformSteps.h"
#include "platform/VehicleLookup.h"
#include "sys/WallClock.h"
#include "workflow/Dialogs.h"
#include "workflow/MeasureForm.h"
#include "workflow/Session.h"
#include "workflow/VehicleTypes.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

using std::chrono::milliseconds;

// Beyond a call's own timeouts, before its wait gives up on it.
constexpr milliseconds kWaitMargin{5000};

const QString kWaitingForStart = QStringLiteral("正在通知监管平台开始检测，请稍候...");
const QString kWaitingForResults = QStringLiteral("正在上传检测数据，请稍候...");
const QString kWaitingForPhoto = QStringLiteral("正在上传外廓尺寸图片，请稍候...");
const QString kWaitingForEnd = QStringLiteral("正在通知监管平台完成检测，请稍候...");
const QString kWaitingForTime = QStringLiteral("正在获取服务器时间，请稍候...");
const QString kWaitingForResultDb = QStringLiteral("正在写入远程数据库，请稍候...");
const QString kWaitingForVehicle = QStringLiteral("正在获取车辆信息，请稍候...");

const QString kSaveData = QStringLiteral("保存数据");
const QString kResultDbSilent = QStringLiteral("远程数据库没有应答，检测结果可能未写入！");
const QString kLookupSilent = QStringLiteral("获取车辆信息没有应答，请稍后再试！");

milliseconds ExchangeLimit(const PlatformTimeouts& t, int exchanges)
{
    // Matches the connect + 2 × io bound of one SOAP exchange. With the defaults (10 s, 30 s), one
    // exchange waits 10 + 60 + 5 = 75 s and two wait 145 s.
    return exchanges * (t.connect + 2 * t.io) + kWaitMargin;
}

milliseconds ResultDbLimit(const ResultDbTimeouts& t)
{
    // With the defaults, 5 + 30 + 5 = 40 s.
    return std::chrono::duration_cast<milliseconds>(t.login + t.statement) + kWaitMargin;
}

// One call at a time on a worker thread of its own, waited for with the event loop turning and the
// waiting text in the status line.
class WaitingCalls
{
public:
    WaitingCalls(const char* link, StatusLine status) : link_(link), status_(std::move(status)) {}

    // Nothing when the last call on this link has not ended yet, when the limit passed, or when the
    // application is quitting (each logged).
    template <class Result>
    std::optional<Result> run(const QString& waiting, milliseconds limit, std::function<Result()> work)
    {
        // A call whose wait gave up may still be running on the worker; refusing a new one keeps
        // at most one call per link in flight.
        if (queue_.pending() > 0) {
            qCWarning(lcPlatform) << link_ << "call not made: the last one has not ended yet";
            return std::nullopt;
        }
        const QString before = status_.text ? status_.text() : QString();
        if (status_.show)
            status_.show(waiting);
        // Nothing on timeout or on quit; the work may still finish on the worker, but its result
        // is dropped.
        std::optional<Result> result = queue_.wait<Result>(std::move(work), limit);
        if (!result)
            qCWarning(lcPlatform) << link_ << "call without an answer after" << limit.count()
                                  << "ms (or the station is closing): counted as failed";
        // The step that waited puts its own words there; until then the line says what it said.
        if (status_.text && status_.show && status_.text() == waiting)
            status_.show(before);
        return result;
    }

private:
    const char* link_;
    StatusLine status_;
    CallQueue queue_;
};

InspectionNotice NoticeOf(const workflow::InspectionPlatform::Inspection& i)
{
    // The first brace group fills the station part, the second the vehicle part.
    return {{i.institutionCode, i.deviceCode, i.lineCode, i.localIp},
            {i.serialNumber, i.checkCount, i.plateKind, i.plateNumber, i.vin}};
}

KerbMassVerdict KerbMassVerdictOf(const QString& verdict)
{
    // "1" gives Pass, "2" Fail, and an empty text or any other value NotJudged.
    if (verdict == u"1")
        return KerbMassVerdict::Pass;
    if (verdict == u"2")
        return KerbMassVerdict::Fail;
    return KerbMassVerdict::NotJudged;
}

ResultUpload ResultUploadOf(const workflow::InspectionPlatform::Inspection& i,
                            const workflow::InspectionPlatform::Results& r)
{
    ResultUpload u;
    u.station = NoticeOf(i).station;
    u.serialNumber = i.serialNumber;
    u.checkNo = i.checkCount;
    u.standardLength = r.standardLength;
    u.standardWidth = r.standardWidth;
    u.standardHeight = r.standardHeight;
    u.standardKerbMass = r.standardKerbMass;
    u.measuredLength = r.measuredLength;
    u.measuredWidth = r.measuredWidth;
    u.measuredHeight = r.measuredHeight;
    u.measuredKerbMass = r.measuredKerbMass;
    // Only the exact text "1" counts as a pass; any other verdict text, including an empty one, is
    // a fail.
    const auto pass = [](const QString& verdict) { return verdict == u"1"; };
    u.verdicts = {pass(r.lengthVerdict), pass(r.widthVerdict), pass(r.heightVerdict), pass(r.outlineVerdict)};
    u.kerbMassVerdict = KerbMassVerdictOf(r.kerbMassVerdict);
    u.operatorName = r.operatorName;
    // An empty left side board leaves measuredLeftFender at its default rather than setting it to
    // an empty text.
    if (!r.leftSideBoard.isEmpty())
        u.measuredLeftFender = r.leftSideBoard;
    return u;
}

ResultDbRecord ResultDbRecordOf(const workflow::ResultDatabase::Results& r)
{
    const workflow::OutlineResult& o = r.outline;
    ResultDbRecord record;
    record.serialNumber = r.serialNumber;
    record.measuredLength = o.measuredLength;
    record.measuredWidth = o.measuredWidth;
    record.measuredHeight = o.measuredHeight;
    record.standardLength = o.standardLength;
    record.standardWidth = o.standardWidth;
    record.standardHeight = o.standardHeight;
    // Only the value 1 is a pass; every other verdict number is written as a fail.
    record.lengthPass = o.lengthVerdict == 1;
    record.widthPass = o.widthVerdict == 1;
    record.heightPass = o.heightVerdict == 1;
    record.measuredAxisDis1 = o.measuredAxisDis[0];
    record.measuredAxisDis2 = o.measuredAxisDis[1];
    record.measuredAxisDis3 = o.measuredAxisDis[2];
    record.measuredAxisDis4 = o.measuredAxisDis[3];
    record.measuredKerbMass = r.measuredKerbMass;
    record.saveTime = r.savedAt;
    return record;
}

// A lookup that can reach neither the platform nor a database, whatever it is asked: no endpoint, no
// database configured.
PlatformEndpoint NoEndpoint()
{
    // Used by the lookup that runs on the calling thread, so that no source it holds can start a
    // network call there.
    return {};
}

ResultDbSettings NoResultDb()
{
    // An empty address fails ResultDbSettings::enabled, which requires more than six characters.
    return {};
}

} // namespace

// --- the platform ---

class StationLinks::PlatformLink final : public workflow::InspectionPlatform
{
public:
    // The client is given the function StoredPlatformEndpoint, not its value.
    explicit PlatformLink(const LinkEnvironment& environment)
        : session_(environment.session), clock_(environment.clock), timeouts_(environment.platformTimeouts),
          client_(StoredPlatformEndpoint, environment.platformTimeouts),
          calls_("platform", environment.status)
    {
    }

    QString notifyInspectionStart(const Inspection& inspection) override
    {
        // Budgeted for two exchanges, so the default wait is 145 s.
        return write(kWaitingForStart, 2,
                     [this, notice = NoticeOf(inspection)] { return client_.notifyInspectionStart(notice); });
    }
    QString uploadResults(const Inspection& inspection, const Results& results) override
    {
        return write(kWaitingForResults, 1, [this, upload = ResultUploadOf(inspection, results)] {
            return client_.uploadResults(upload);
        });
    }
    QString uploadPhoto(const Inspection& inspection, const QByteArray& jpeg,
                        const QDateTime& shotAt) override
    {
        const InspectionNotice notice = NoticeOf(inspection);
        // The photo, including the JPEG bytes, is captured by value for the worker.
        return write(kWaitingForPhoto, 1,
                     [this, photo = PhotoUpload{notice.station, notice.vehicle, jpeg, shotAt}] {
                         return client_.uploadPhoto(photo);
                     });
    }
    QString notifyInspectionEnd(const Inspection& inspection) override
    {
        return write(kWaitingForEnd, 2,
                     [this, notice = NoticeOf(inspection)] { return client_.notifyInspectionEnd(notice); });
    }

    // Returns nothing outside platform-connected mode, when the wait gives up, when the call
    // fails, or when the answer does not parse as a time. In each of these cases the caller keeps
    // its clock.
    std::optional<QDateTime> serverTime(const QString& stationAddress)
    {
        if (!session_.platformConnected) {
            qCDebug(lcPlatform) << "not in platform-connected mode: the clock is not synchronised";
            return std::nullopt;
        }
        const std::optional<ServerTimeAnswer> answer = calls_.run<ServerTimeAnswer>(
            kWaitingForTime, ExchangeLimit(timeouts_, 1),
            [this, stationAddress] { return client_.queryServerTime(stationAddress); });
        if (!answer)
            return std::nullopt;
        if (answer->callFailed) {
            qCWarning(lcPlatform) << "server time: the platform could not be reached; the clock stays";
            return std::nullopt;
        }
        // The local clock's current milliseconds are passed along with the server's text.
        const std::optional<QDateTime> time = ParseServerTime(answer->time, clock_.now().time().msec());
        if (!time)
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("server time: \"%1\" is no time; the clock stays")
                       .arg(answer->time.left(40));
        return time;
    }

private:
    // The answer's code, or "不能连接服务器" when the wait gave up.
    QString write(const QString& waiting, int exchanges, std::function<QString()> work)
    {
        return calls_.run<QString>(waiting, ExchangeLimit(timeouts_, exchanges), std::move(work))
            .value_or(kCannotConnect);
    }

    const workflow::Session& session_;
    const sys::WallClock& clock_;
    const PlatformTimeouts timeouts_;
    PlatformClient client_; // used on calls_' worker only
    WaitingCalls calls_;    // after the client: its worker has ended before the client goes
};

// --- the result database ---

class StationLinks::ResultDbLink final : public workflow::ResultDatabase
{
public:
    // timeouts_ is declared before database_, so it is already set when database_ is built from
    // it.
    explicit ResultDbLink(const LinkEnvironment& environment)
        : timeouts_(environment.resultDbTimeouts), database_(StoredResultDbSettings, timeouts_),
          calls_("result database", environment.status)
    {
    }

    // The record is built here from the form's data and moved into the work by value. A notice
    // comes back only when the wait gave up or when the step failed and produced at least one
    // notice; a failure without notices returns nothing.
    std::optional<workflow::Notice> writeResults(const Results& results) override
    {
        const std::optional<StepOutcome> outcome = calls_.run<StepOutcome>(
            kWaitingForResultDb, ResultDbLimit(timeouts_),
            [this, record = ResultDbRecordOf(results)] { return ExportToResultDatabase(database_, record); });
        if (!outcome)
            return workflow::Notice{kSaveData, kResultDbSilent, {}};
        if (outcome->ok || outcome->notices.isEmpty())
            return std::nullopt;
        // Only the first notice is shown, with the outcome's status text attached.
        const Notice& notice = outcome->notices.first();
        return workflow::Notice{notice.title, notice.text, outcome->statusText};
    }

private:
    const ResultDbTimeouts timeouts_;
    const platform::ResultDatabase database_; // used on calls_' worker only
    WaitingCalls calls_;
};

// --- the vehicle lookup ---

class StationLinks::LookupLink final : public workflow::VehicleLookup
{
public:
    // limit_ is the longer of one platform exchange and one database call: max(75 s, 40 s) = 75 s
    // with the defaults. Two sets of sources are built. The worker's set reads the stored
    // settings; the local set gets empty ones. Each VehicleLookup is given members declared before
    // it.
    explicit LookupLink(const LinkEnvironment& environment)
        : session_(environment.session), dialogs_(environment.dialogs),
          limit_(std::max(ExchangeLimit(environment.platformTimeouts, 1),
                          ResultDbLimit(environment.resultDbTimeouts))),
          client_(StoredPlatformEndpoint, environment.platformTimeouts),
          database_(StoredResultDbSettings, environment.resultDbTimeouts), lookup_(client_, database_),
          localClient_(NoEndpoint), localDatabase_(NoResultDb), localLookup_(localClient_, localDatabase_),
          calls_("vehicle lookup", environment.status)
    {
    }

    bool queryVehicleInfo(workflow::MeasureForm& form) override
    {
        const LookupForm query = LookupFormOf(form);
        const LookupModes modes{session_.commandFile, session_.remoteControl,
                                config::SettingInt(config::keys::user::AutoCheck) != 0};
        // In these modes a lookup that gives up only sets the status text; no box is shown.
        const bool quiet = modes.autoCheck || modes.remoteControl;
        LookupOutcome outcome;
        // The command file, and the refusal in remote control mode, wait on nothing: they are done at
        // once, so that the automatic cycle's ticks do not turn the event loop for them.
        if (!StoredResultDbSettings().enabled() && (modes.commandFile || modes.remoteControl)) {
            outcome = localLookup_.QueryVehicleInfo(query, modes);
        } else if (const std::optional<LookupOutcome> answer =
                       calls_.run<LookupOutcome>(kWaitingForVehicle, limit_, [this, query, modes] {
                           return lookup_.QueryVehicleInfo(query, modes);
                       })) {
            outcome = *answer;
        } else {
            // A lookup that gives up still goes through apply, which writes this text to the
            // form's status.
            outcome.statusText = kLookupSilent;
            if (!quiet)
                outcome.box = Notice{Notice::Kind::Information, QStringLiteral("提示"), kLookupSilent};
        }
        apply(outcome, form);
        return outcome.ok;
    }

    bool vehicleQueryOk() const override { return vehicleQueryOk_; }

private:
    // Reads the form and the INI settings on the calling thread, before the work moves to the
    // worker.
    static LookupForm LookupFormOf(const workflow::MeasureForm& form)
    {
        LookupForm query;
        query.serialNumber = form.serialNumber.text;
        query.plateNo = form.plateNo.text;
        query.plateType = form.plateNoType.text;
        query.vin = form.vin.text;
        query.institutionCode = config::SettingText(config::keys::user::Jyjgbh);
        query.stationAddress = config::SettingText(config::keys::user::LocalIP);
        query.vehicleTypes = workflow::VehicleTypeList();
        return query;
    }

    // Only values the outcome carries overwrite form fields; absent ones leave the form as it was.
    void apply(const LookupOutcome& outcome, workflow::MeasureForm& form)
    {
        const VehicleFields& f = outcome.fields;
        const auto put = [](const std::optional<QString>& value, workflow::Field& field) {
            if (value)
                field.text = *value;
        };
        put(f.serialNumber, form.serialNumber);
        if (f.checkTypeIndex)
            form.checkType.index = *f.checkTypeIndex;
        put(f.plateNo, form.plateNo);
        put(f.plateType, form.plateNoType);
        put(f.vin, form.vin);
        put(f.vehicleType, form.vehicleType);
        const QStringList& types = workflow::VehicleTypeList();
        // Runs after the text put above, so an in-range index wins. For example, index 2 of a
        // five-entry list picks types[2]; a negative or out-of-range index keeps the text.
        if (f.vehicleTypeIndex && *f.vehicleTypeIndex >= 0 && *f.vehicleTypeIndex < types.size())
            form.vehicleType.text = types[*f.vehicleTypeIndex];
        put(f.owner, form.vehicleOwner);
        put(f.checkNo, form.checkNo);
        workflow::ValueFields& s = form.standard;
        put(f.length, s.length);
        put(f.width, s.width);
        put(f.height, s.height);
        put(f.totalWeight, s.totalWeight);
        put(f.axisDis1, s.axisDis[0]);
        put(f.axisDis2, s.axisDis[1]);
        put(f.axisDis3, s.axisDis[2]);
        put(f.axisDis4, s.axisDis[3]);
        put(f.cargoboxLength, s.cargoBoxLength);
        put(f.cargoboxWidth, s.cargoBoxWidth);
        put(f.cargoboxHeight, s.cargoBoxHeight);
        put(f.leftFender, s.leftFender);
        put(f.rightFender, s.rightFender);
        // Kept from the last outcome that carried a value and reported by vehicleQueryOk until
        // another outcome sets it.
        if (outcome.vehicleQueryOk)
            vehicleQueryOk_ = *outcome.vehicleQueryOk;
        if (!outcome.statusText.isEmpty())
            form.status = outcome.statusText;
        if (outcome.box) {
            const Notice& box = *outcome.box;
            switch (box.kind) {
            case Notice::Kind::Information:
                dialogs_.information(box.title, box.text);
                break;
            case Notice::Kind::Warning:
                dialogs_.warning(box.title, box.text);
                break;
            case Notice::Kind::Critical:
                dialogs_.critical(box.title, box.text);
                break;
            }
        }
    }

    const workflow::Session& session_;
    workflow::Dialogs& dialogs_;
    const milliseconds limit_;
    bool vehicleQueryOk_ = false;
    // Used on calls_' worker only.
    PlatformClient client_;
    const platform::ResultDatabase database_;
    platform::VehicleLookup lookup_;
    // Used here, for the sources that wait on nothing.
    PlatformClient localClient_;
    const platform::ResultDatabase localDatabase_;
    platform::VehicleLookup localLookup_;
    WaitingCalls calls_; // last: its worker has ended before the objects it uses go
};

// --- the links together ---

StationLinks::StationLinks(const LinkEnvironment& environment)
    : platform_(std::make_unique<PlatformLink>(environment)),
      resultDb_(std::make_unique<ResultDbLink>(environment)),
      lookup_(std::make_unique<LookupLink>(environment))
{
}

// Defined here, where the link classes are complete, because unique_ptr's deleter needs their full
// types.
StationLinks::~StationLinks() = default;

// Fills the three link slots and passes every other peripheral through as given. The pointers stay
// valid only as long as this object lives.
workflow::Peripherals StationLinks::over(workflow::Peripherals others) const
{
    others.platform = platform_.get();
    others.resultDatabase = resultDb_.get();
    others.lookup = lookup_.get();
    return others;
}

workflow::InspectionPlatform& StationLinks::platform() const
{
    return *platform_;
}

workflow::ResultDatabase& StationLinks::resultDatabase() const
{
    return *resultDb_;
}

workflow::VehicleLookup& StationLinks::lookup() const
{
    return *lookup_;
}

std::optional<QDateTime> StationLinks::serverTime(const QString& stationAddress) const
{
    // Blocks as platform calls do, for at most one exchange's limit.
    return platform_->serverTime(stationAddress);
}

std::unique_ptr<StationLinks> MakeStationLinks(const LinkEnvironment& environment)
{
    return std::make_unique<StationLinks>(environment);
}

} // namespace platform
