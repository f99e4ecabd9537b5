#include "sim/Lane.h"

#include "engine/BeamTables.h"
#include "engine/Truncate.h"

#include <QSettings>

#include <cmath>

namespace sim {

Lane DefaultLane()
{
    Lane lane;
    lane.left.isLeft = true;
    lane.left.offset = -1708;
    lane.right.isLeft = false;
    lane.right.offset = 1708;
    return lane;
}

namespace {

// Beams below the corner of the detection area see the floor, the others its far boundary.
std::vector<int> areaBackground(int x, int y, int startBeam, int count, int rotation)
{
    const auto& sine = engine::BeamSin();
    const auto& cosine = engine::BeamCos();
    const int split = engine::TruncToInt(std::atan(double(x) / y) * 159.155) - startBeam + 265;
    std::vector<int> background(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const int k = startBeam + i + rotation;
        if (!engine::IsBeamIndex(k))
            continue;
        background[size_t(i)] =
            i < split ? engine::TruncToInt(y / sine[k]) : -engine::TruncToInt(x / cosine[k]);
    }
    return background;
}

} // namespace

std::vector<int> SideBackground(const SideScannerSetup& s)
{
    return areaBackground(s.areaX, s.areaY, s.startBeam, s.beamCount(), s.rotation);
}

std::vector<int> FrontBackground(const FrontScannerSetup& f)
{
    return areaBackground(f.areaX, f.areaY, f.startBeam, f.beamCount(), f.rotation);
}

bool WriteLaneIni(const QString& path, const Lane& lane, QString* error)
{
    QSettings ini(path, QSettings::IniFormat);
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
    ini.setValue(QStringLiteral("NumberOfRay"), QString::number(lane.curtain.rayBytes));
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace sim
