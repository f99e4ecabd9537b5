#include "records/StoredRecord.h"

namespace records {
namespace {

const QString kDatabaseTimeFormat = QStringLiteral("yyyy-MMdd hh:mm");
const QString kReportTimeFormat = QStringLiteral("yyyy年MM月dd日hh:mm");

QString Text(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

} // namespace

QString ReportTimeText(const QDateTime& time)
{
    return time.toString(kReportTimeFormat);
}

QString StoredRecordTime(const QString& databaseTime)
{
    const QDateTime time = QDateTime::fromString(databaseTime, kDatabaseTimeFormat);
    return time.isValid() ? ReportTimeText(time) : QString();
}

StoredRecordState StoredStateOf(const MeasureRecord& r)
{
    StoredRecordState state;
    state.showingStoredRecord = true;
    state.storedRecordTime = StoredRecordTime(r.time);
    state.storedImagePaths = {r.CapImg1, r.CapImg2, r.CapImg3, r.CapImg4};
    return state;
}

QString StoredPassFile(const MeasureRecord& r)
{
    return r.path.section(u';', 0, 0);
}

QList<FieldText> StoredRecordFields(const MeasureRecord& r)
{
    return {
        {"le_Serialnumber", r.id},
        {"le_plateNo", r.carnumber},
        {"cb_VehicleType", r.carstyle},
        {"le_length_m", r.length},
        {"le_width_m", r.width},
        {"le_height_m", r.height},
        {"le_VIN", r.vehicleId},
        {"le_VehicleOwner", r.department},
        {"le_length", r.length_man},
        {"le_width", r.width_man},
        {"le_height", r.height_man},
        {"le_LeftFender", r.Leftfenderheight},
        {"le_RightFender", r.Rightfenderheight},
        {"le_LeftFender_m", r.Leftfenderheight_man},
        {"le_RightFender_m", r.Rightfenderheight_man},
        {"le_CargoboxLength", r.CargoBoxLength},
        {"le_CargoboxWidth", r.CargoBoxWidth},
        {"le_CargoboxLength_m", r.CargoBoxLength_man},
        {"le_CargoboxWidth_m", r.CargoBoxWidth_man},
        {"cb_PlateNoType", r.hpzl.trimmed()},
        {"le_TotalWeight", Text(r.zbzl_man)},
        {"le_TotalWeight_m", Text(r.zbzl)},
        {"le_AxisDis1", Text(r.AxisDis1_man)},
        {"le_AxisDis1_m", Text(r.AxisDis1)},
        {"le_AxisDis2", Text(r.AxisDis2_man)},
        {"le_AxisDis2_m", Text(r.AxisDis2)},
        {"le_AxisDis3", Text(r.AxisDis3_man)},
        {"le_AxisDis3_m", Text(r.AxisDis3)},
        {"le_AxisDis4", Text(r.AxisDis4_man)},
        {"le_AxisDis4_m", Text(r.AxisDis4)},
        {"le_CheckNo", r.CheckNo},
    };
}

int CheckTypeIndex(const MeasureRecord& r)
{
    return r.IsNewVehicle ? 1 : 0;
}

QList<const char*> StoredRecordLockedInputs(bool platformConnected)
{
    QList<const char*> inputs = {"le_plateNo",        "cb_PlateNoType",   "le_VIN",        "cb_VehicleType",
                                 "cb_CheckType",      "le_VehicleOwner",  "le_CheckNo",    "le_length",
                                 "le_width",          "le_height",        "le_CargoboxLength", "le_CargoboxWidth",
                                 "le_LeftFender",     "le_RightFender",   "le_TotalWeight", "le_AxisDis1",
                                 "le_AxisDis2",       "le_AxisDis3",      "le_AxisDis4"};
    if (platformConnected)
        inputs.append("le_CargoboxHeight");
    return inputs;
}

} // namespace records
