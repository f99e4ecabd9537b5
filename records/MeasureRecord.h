#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <optional>

namespace records {

// One row of the MEASURE table, member for column in the table's order. Text as the window shows it:
// the station binds every value as text except IsNewVehicle, and SQLite's affinity makes numbers of the
// numeric columns. Kerb mass and axle distances are absent (NULL) when their measurement is off.
//
// The column pairs are not named alike: for length, width and height the plain column holds the
// measured value and "_man" the standard; for side boards and cargo box it is the other way round; for
// kerb mass and axle distances "_man" holds the standard.
struct MeasureRecord
{
    QString id; // serial number
    QString carnumber;
    QString carstyle;              // vehicle-type text: code, blank, name
    QString length, width, height; // measured
    QString vehicleId;             // VIN
    QString time;                  // save time "yyyy-MMdd hh:mm"
    QString worker;
    QString department; // vehicle owner
    QString linecode;
    QString path; // the recorded pass: base + "0.rec;", base + "1.rec;", base + "F.rec;"
    QString isupload;
    QString length_man, width_man, height_man;           // standard
    QString CapImg1, CapImg2;                            // camera pictures, archived
    QString Leftfenderheight, Rightfenderheight;         // standard
    QString Leftfenderheight_man, Rightfenderheight_man; // measured
    QString CargoBoxLength, CargoBoxWidth;               // standard
    QString CargoBoxLength_man, CargoBoxWidth_man;       // measured
    QString CapImg3, CapImg4;                            // result views, archived
    bool IsNewVehicle = false;
    QString hpzl;                          // plate kind as the selector shows it
    std::optional<QString> zbzl_man, zbzl; // kerb mass: standard, measured
    std::optional<QString> AxisDis1_man, AxisDis1, AxisDis2_man, AxisDis2, AxisDis3_man, AxisDis3,
        AxisDis4_man, AxisDis4;
    QString CheckNo;

    // The 41 values in column order, ready to bind to the insert; absent values are NULL.
    QVariantList bindValues() const;
    // A row as a "select * from MEASURE" query returns it; NULL numbers read as absent, NULL texts as
    // empty.
    static MeasureRecord fromRow(const QSqlRecord& row);
};

} // namespace records
