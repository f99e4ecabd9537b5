/*
 * Builds the default gantry, derives the scanners' empty-lane backgrounds through the engine's
 * geometry routine, and writes the gantry into the station's INI file. When the file is absent,
 * the writer creates it first so that its owner-only permissions are set. It then hands the file
 * to QSettings, which rewrites only the keys it sets.
 */
#include "sim/Lane.h"

#include "config/SettingsFormats.h"
#include "pass/BackgroundFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace sim {

Lane DefaultLane()
{
    Lane lane;
    lane.left.isLeft = true;
    // Side x is -offset, so the left scanner hangs at +1708 and the right at -1708, 3416 mm apart.
    lane.left.offset = -1708;
    lane.right.isLeft = false;
    lane.right.offset = 1708;
    return lane;
}

std::vector<int> SideBackground(const SideScannerSetup& s)
{
    // beamCount is endBeam minus startBeam: 500 - 265 gives 235 beams by default.
    return engine::GeometryBackground(s.areaX, s.areaY, s.startBeam, s.beamCount(), s.rotation);
}

std::vector<int> FrontBackground(const FrontScannerSetup& f)
{
    return engine::GeometryBackground(f.areaX, f.areaY, f.startBeam, f.beamCount(), f.rotation);
}

bool WriteLaneIni(const QString& path, const Lane& lane, QString* error)
{
    // The station's own format: its GBK texts stay GBK, and a new file is its owner's only (the file
    // holds passwords).
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // NewOnly fails if the file appeared after the existence check, and that is reported as a
        // write failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    QSettings ini(path, config::StationIniFormat());
    auto set = [&ini](const char* key, int value) { ini.setValue(QLatin1String(key), value); };
    ini.beginGroup(QStringLiteral("Calibration"));
    set("HeightLeft", lane.left.height);
    set("HeightRight", lane.right.height);
    set("OffsetLeft", lane.left.offset);
    set("OffsetRight", lane.right.offset);
    set("LeftStart", lane.left.startBeam);
    set("LeftEnd", lane.left.endBeam);
    set("LeftRotate", lane.left.rotation);
    set("RightStart", lane.right.startBeam);
    set("RightEnd", lane.right.endBeam);
    set("RightRotate", lane.right.rotation);
    set("LeftX", lane.left.areaX);
    set("LeftY", lane.left.areaY);
    set("RightX", lane.right.areaX);
    set("RightY", lane.right.areaY);
    set("HeightFront", lane.front.height);
    set("FrontStart", lane.front.startBeam);
    set("FrontEnd", lane.front.endBeam);
    set("FrontRotate", lane.front.rotation);
    set("FrontX", lane.front.areaX);
    set("FrontY", lane.front.areaY);
    set("Front2Start", lane.front.toSidePlane);
    set("FrontFilterNum", lane.front.filterNum);
    // The backgrounds come from the detection areas, which match the simulated lane exactly.
    set("HaveBK", 1);
    ini.endGroup();
    ini.beginGroup(QStringLiteral("CML"));
    // The value is the byte count, not the beam count: 12 bytes stand for 96 beams.
    ini.setValue(QStringLiteral("NumberOfRay"), QString::number(lane.curtain.rayBytes));
    ini.endGroup();
    // Writes reach the file only on sync; status then shows whether writing or formatting failed.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace sim
