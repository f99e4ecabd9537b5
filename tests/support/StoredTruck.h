/*
 * Builds a MEASURE record shaped like the one the save step stores for the recorded truck. The
 * plate, vehicle id and picture paths are derived from the given id, so records made with
 * different ids can be told apart.
 */
#pragma once

#include "records/MeasureRecord.h"

#include <QString>

namespace testsupport {

// The recorded truck of the samples, stored under Datas/0.
inline const QString kStoredTruckPass = QStringLiteral("Datas//0//R20240105_174803$");

// A new vehicle's record as the save step stores it: the truck's pass and its four pictures in the
// archive ("../DataImages/<id>_1.jpg" ... "_4.jpg").
inline records::MeasureRecord StoredTruck(const QString& id, const QString& time)
{
    records::MeasureRecord r;
    r.id = id;
    // The plate takes the id's last five characters: id "20240001" gives "鄂A40001".
    r.carnumber = QStringLiteral("鄂A%1").arg(id.right(5));
    r.carstyle = QStringLiteral("H11 重型普通货车");
    // The measured values differ slightly from the manual ones set below, so tests can tell the
    // two sets of columns apart.
    r.length = QStringLiteral("9560"), r.width = QStringLiteral("2490"), r.height = QStringLiteral("3207");
    r.vehicleId = QStringLiteral("LFV2A21K0A30") + id.right(5);
    r.time = time;
    r.worker = QStringLiteral("admin");
    r.department = QStringLiteral("某某运输公司");
    r.linecode = QStringLiteral("01");
    // Three pass files, each ending in ';': ".../R20240105_174803$0.rec;", then "1.rec;" and
    // "F.rec;".
    r.path = kStoredTruckPass + QStringLiteral("0.rec;") + kStoredTruckPass + QStringLiteral("1.rec;") +
             kStoredTruckPass + QStringLiteral("F.rec;");
    r.isupload = QStringLiteral("否");
    r.length_man = QStringLiteral("9500"), r.width_man = QStringLiteral("2500"),
    r.height_man = QStringLiteral("3200");
    const QString picture = QStringLiteral("../DataImages/%1_%2.jpg");
    // For id "X" the pictures are "../DataImages/X_1.jpg" through "X_4.jpg".
    r.CapImg1 = picture.arg(id).arg(1), r.CapImg2 = picture.arg(id).arg(2);
    r.CapImg3 = picture.arg(id).arg(3), r.CapImg4 = picture.arg(id).arg(4);
    r.Leftfenderheight = QStringLiteral("550"), r.Rightfenderheight = QStringLiteral("550");
    r.Leftfenderheight_man = QStringLiteral("548"), r.Rightfenderheight_man = QStringLiteral("551");
    r.CargoBoxLength = QStringLiteral("7000"), r.CargoBoxWidth = QStringLiteral("2300");
    r.CargoBoxLength_man = QStringLiteral("6990"), r.CargoBoxWidth_man = QStringLiteral("2310");
    r.IsNewVehicle = true;
    r.hpzl = QStringLiteral("01");
    r.CheckNo = QStringLiteral("1");
    return r;
}

} // namespace testsupport
