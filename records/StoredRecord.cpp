/*
 * Maps MEASURE rows, held as MeasureRecord, onto the main window's fields and back through one
 * table of object names and member pointers, so loading and reading the fields follow the same
 * list and order. It also derives what the window keeps about a shown record: its time in the
 * report format, its four picture paths and its pass file.
 */
#include "records/StoredRecord.h"

namespace records {
namespace {

// Format of the time column; a text that does not match it gives an invalid QDateTime, so
// StoredRecordTime returns an empty string.
const QString kDatabaseTimeFormat = QStringLiteral("yyyy-MMdd hh:mm");
const QString kReportTimeFormat = QStringLiteral("yyyy年MM月dd日hh:mm");

// A NULL column reads as an empty text.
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
    // Text before the first ";": "a;b" gives "a", a path without ";" gives itself, and an empty
    // path gives an empty text.
    return r.path.section(u';', 0, 0);
}

namespace {

// The window's field of each column the window shows; a field holds either a plain column or one that may
// be NULL. The vehicle kind comes before the standard side-board and cargo-box fields (see
// StoredRecordFields).
struct FieldColumn
{
    const char* objectName;
    // Each entry sets exactly one of the two member pointers; the null one tells which kind of
    // column the entry is.
    QString MeasureRecord::*text = nullptr;
    std::optional<QString> MeasureRecord::*nullable = nullptr;
};

// The order here is the order StoredRecordFields sets the fields in, with cb_VehicleType ahead of
// the fender and cargo-box fields.
constexpr FieldColumn kFieldColumns[] = {
    {"le_Serialnumber", &MeasureRecord::id},
    {"le_plateNo", &MeasureRecord::carnumber},
    {"cb_VehicleType", &MeasureRecord::carstyle},
    {"le_length_m", &MeasureRecord::length},
    {"le_width_m", &MeasureRecord::width},
    {"le_height_m", &MeasureRecord::height},
    {"le_VIN", &MeasureRecord::vehicleId},
    {"le_VehicleOwner", &MeasureRecord::department},
    {"le_length", &MeasureRecord::length_man},
    {"le_width", &MeasureRecord::width_man},
    {"le_height", &MeasureRecord::height_man},
    {"le_LeftFender", &MeasureRecord::Leftfenderheight},
    {"le_RightFender", &MeasureRecord::Rightfenderheight},
    {"le_LeftFender_m", &MeasureRecord::Leftfenderheight_man},
    {"le_RightFender_m", &MeasureRecord::Rightfenderheight_man},
    {"le_CargoboxLength", &MeasureRecord::CargoBoxLength},
    {"le_CargoboxWidth", &MeasureRecord::CargoBoxWidth},
    {"le_CargoboxLength_m", &MeasureRecord::CargoBoxLength_man},
    {"le_CargoboxWidth_m", &MeasureRecord::CargoBoxWidth_man},
    {"cb_PlateNoType", &MeasureRecord::hpzl},
    {"le_TotalWeight", nullptr, &MeasureRecord::zbzl_man},
    {"le_TotalWeight_m", nullptr, &MeasureRecord::zbzl},
    {"le_AxisDis1", nullptr, &MeasureRecord::AxisDis1_man},
    {"le_AxisDis1_m", nullptr, &MeasureRecord::AxisDis1},
    {"le_AxisDis2", nullptr, &MeasureRecord::AxisDis2_man},
    {"le_AxisDis2_m", nullptr, &MeasureRecord::AxisDis2},
    {"le_AxisDis3", nullptr, &MeasureRecord::AxisDis3_man},
    {"le_AxisDis3_m", nullptr, &MeasureRecord::AxisDis3},
    {"le_AxisDis4", nullptr, &MeasureRecord::AxisDis4_man},
    {"le_AxisDis4_m", nullptr, &MeasureRecord::AxisDis4},
    {"le_CheckNo", &MeasureRecord::CheckNo},
};

} // namespace

QList<FieldText> StoredRecordFields(const MeasureRecord& r)
{
    QList<FieldText> fields;
    for (const FieldColumn& f : kFieldColumns) {
        QString text = f.text ? r.*f.text : Text(r.*f.nullable);
        // The plate-type selector shows the code without the blanks a char column may pad it with.
        if (f.text == &MeasureRecord::hpzl)
            text = text.trimmed();
        fields.append({f.objectName, text});
    }
    return fields;
}

MeasureRecord RecordFromFields(const std::function<QString(const char* objectName)>& textOf,
                               int checkTypeIndex)
{
    MeasureRecord r;
    for (const FieldColumn& f : kFieldColumns) {
        const QString text = textOf(f.objectName);
        // A plain column takes the field's text even when it is empty; a nullable column stays
        // unset for an empty field, so it reads as not measured.
        if (f.text)
            r.*f.text = text;
        else if (!text.isEmpty())
            r.*f.nullable = text;
    }
    // Only index 1 marks a new vehicle and every other index gives false, which CheckTypeIndex
    // maps back to 0.
    r.IsNewVehicle = checkTypeIndex == 1;
    return r;
}

int CheckTypeIndex(const MeasureRecord& r)
{
    return r.IsNewVehicle ? 1 : 0;
}

QList<const char*> StoredRecordLockedInputs(bool platformConnected)
{
    QList<const char*> inputs = {
        "le_plateNo",        "cb_PlateNoType",   "le_VIN",        "cb_VehicleType", "cb_CheckType",
        "le_VehicleOwner",   "le_CheckNo",       "le_length",     "le_width",       "le_height",
        "le_CargoboxLength", "le_CargoboxWidth", "le_LeftFender", "le_RightFender", "le_TotalWeight",
        "le_AxisDis1",       "le_AxisDis2",      "le_AxisDis3",   "le_AxisDis4"};
    // Appended last, so the first 19 entries are the same in both modes.
    if (platformConnected)
        inputs.append("le_CargoboxHeight");
    return inputs;
}

} // namespace records
