#include "records/ReportFill.h"

#include <QDir>
#include <QUrl>

#include <cmath>
#include <initializer_list>

namespace records {
namespace {

// The window's fields are texts; the report reads them the station's way, as float, with an empty or
// invalid text counting as 0.
float Number(const QString& text)
{
    return text.toFloat();
}

QString Text(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// Shortest decimal form with at most six significant digits.
QString G6(float value)
{
    return QString::number(double(value), 'g', 6);
}

QString F2(float value)
{
    return QString::number(double(value), 'f', 2);
}

// Truncated toward zero ("-0.6" prints 0, not "-0"); a value no integer holds prints as the number
// formatter writes it.
QString Int(float value)
{
    const double truncated = std::trunc(double(value)) + 0.0;
    return QString::number(truncated, 'f', 0);
}

QString Mark(bool pass)
{
    return QString::fromUtf8(pass ? kReportPass : kReportFail);
}

bool CodeIn(const QString& code, std::initializer_list<const char*> codes)
{
    for (const char* c : codes) {
        if (code == QLatin1String(c))
            return true;
    }
    return false;
}

// The first three characters of the vehicle-kind text are its code, the first two its group.
bool SideBoardKind(const QString& kind)
{
    return CodeIn(kind.left(3), {"H11", "H21", "H31", "H41", "H51", "H17"});
}

bool CargoBoxKind(const QString& kind)
{
    return CodeIn(kind.left(3),
                  {"H12", "H22", "H32", "H42", "H52", "H11", "H21", "H31", "H41", "H13", "H23", "H33",
                   "H43", "H16", "H26", "H17", "H27", "H37", "H47", "H19", "H29", "H39", "H49"});
}

bool HeavyKind(const QString& kind)
{
    return CodeIn(kind.left(2), {"H1", "H2", "G1", "G2", "B1", "B2"});
}

QString PictureUrl(const QString& path, const QString& base)
{
    if (path.isEmpty())
        return QString();
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir(base).absoluteFilePath(path);
    return QUrl::fromLocalFile(QDir::cleanPath(absolute)).toString(QUrl::FullyEncoded);
}

QString Escaped(const QString& value)
{
    // A quote of either kind would end the attribute a value stands in.
    return value.toHtmlEscaped().replace(u'\'', QLatin1String("&#39;"));
}

// Standard value, measured value, difference and percentage of one compared quantity.
struct Comparison
{
    float standard;
    float measured;
    float difference;
    float percent; // signed; infinite or NaN for a standard of 0, as the station prints it

    Comparison(const QString& standardText, const QString& measuredText)
        : standard(Number(standardText)), measured(Number(measuredText)), difference(measured - standard),
          percent(difference / standard * 100.0f)
    {
    }
    bool within(double percentLimit, double limit) const
    {
        return WithinTolerance(measured, standard, percentLimit, limit);
    }
};

} // namespace

bool ReportComplete(const MeasureRecord& r)
{
    for (const QString* field : {&r.length, &r.width, &r.height, &r.length_man, &r.width_man, &r.height_man,
                                 &r.carnumber, &r.department, &r.carstyle, &r.vehicleId}) {
        if (field->isEmpty())
            return false;
    }
    return true;
}

bool WithinTolerance(float measured, float standard, double percent, double limit)
{
    // The floats' difference is exact in double, and so are the products for every value a field holds
    // (at most six digits), so a deviation of exactly the percentage is equal, not a rounding above it.
    const double d = std::abs(double(measured) - double(standard));
    return d * 100.0 <= percent * std::abs(double(standard)) || d <= limit;
}

QHash<QString, QString> ReportValues(const MeasureRecord& r, const ReportContext& c)
{
    const QString none = QString::fromLatin1(kReportNotMeasured);
    const bool newVehicle = r.IsNewVehicle;
    QHash<QString, QString> v;
    v.reserve(80);

    v[QStringLiteral("dept")] = c.unitName;
    v[QStringLiteral("serialnumber")] = r.id;
    v[QStringLiteral("time")] = c.time;
    v[QStringLiteral("CheckNo")] = r.CheckNo;
    v[QStringLiteral("PlateNo")] = r.carnumber;
    v[QStringLiteral("Company")] = r.department;
    v[QStringLiteral("VehicleType")] = r.carstyle;
    v[QStringLiteral("VehicleId")] = r.vehicleId;

    // Outline: plain columns hold the measured values, "_man" the standard ones.
    const struct
    {
        const char* suffix;
        const QString& standard;
        const QString& measured;
        const char* measuredName;
    } outline[] = {{"L", r.length_man, r.length, "length"},
                   {"W", r.width_man, r.width, "width"},
                   {"H", r.height_man, r.height, "height"}};
    for (const auto& o : outline) {
        const QString s = QLatin1String(o.suffix);
        const Comparison cmp(o.standard, o.measured);
        v[QStringLiteral("St") + s] = o.standard;
        v[QLatin1String(o.measuredName)] = o.measured;
        v[QStringLiteral("Dt") + s] = Int(cmp.difference);
        v[QStringLiteral("per") + s] = F2(cmp.percent);
        v[QStringLiteral("Ok") + s] = Mark(newVehicle ? cmp.within(1, 50) : cmp.within(2, 100));
    }

    // Axle distances, measured; the axle count follows the last distance given.
    const QString axles[] = {Text(r.AxisDis1), Text(r.AxisDis2), Text(r.AxisDis3), Text(r.AxisDis4)};
    for (int i = 0; i < 4; ++i)
        v[QStringLiteral("X%1").arg(i + 1)] = c.switches.axleDistances ? axles[i] : none;
    if (c.switches.axleDistances) {
        const int count = !axles[3].isEmpty() ? 5 : !axles[2].isEmpty() ? 4 : !axles[1].isEmpty() ? 3 : 2;
        v[QStringLiteral("XN")] = QString::number(count);
    } else {
        v[QStringLiteral("XN")] = none;
    }

    // Side boards: the plain columns hold the standard heights, "_man" the measured ones. The limit stays
    // 50 mm for vehicles in use as well.
    const bool sideBoards = c.switches.sideBoards && SideBoardKind(r.carstyle);
    const struct
    {
        const char* side;
        const char* measuredName;
        const QString& standard;
        const QString& measured;
    } boards[] = {{"LF", "LFender", r.Leftfenderheight, r.Leftfenderheight_man},
                  {"RF", "RFender", r.Rightfenderheight, r.Rightfenderheight_man}};
    for (const auto& b : boards) {
        const QString s = QLatin1String(b.side);
        const Comparison cmp(b.standard, b.measured);
        v[QStringLiteral("St") + s] = sideBoards ? G6(cmp.standard) : none;
        v[QLatin1String(b.measuredName)] = sideBoards ? G6(cmp.measured) : none;
        v[QStringLiteral("Dt") + s] = sideBoards ? G6(cmp.difference) : none;
        v[QStringLiteral("per") + s] = sideBoards ? F2(std::abs(cmp.percent)) : none;
        v[QStringLiteral("Ok") + s] = sideBoards ? Mark(cmp.within(newVehicle ? 1 : 2, 50)) : none;
    }

    // The cargo box has no standard values on the report.
    for (const char* name :
         {"StBL", "DtBL", "perBL", "OkBL", "StBW", "DtBW", "perBW", "OkBW", "StBH", "DtBH", "perBH", "OkBH"})
        v[QLatin1String(name)] = none;
    const bool cargoBox = c.switches.cargoBox && CargoBoxKind(r.carstyle);
    v[QStringLiteral("Blength")] = cargoBox ? G6(Number(r.CargoBoxLength_man)) : none;
    v[QStringLiteral("BWidth")] = cargoBox ? G6(Number(r.CargoBoxWidth_man)) : none;
    v[QStringLiteral("BHeight")] = cargoBox ? G6(Number(c.cargoBoxHeight)) : none;

    // Kerb mass. Without a measured mass there is nothing to compare: 0 against 0 would pass.
    const QString standardMass = Text(r.zbzl_man);
    const QString measuredMass = Text(r.zbzl);
    const bool massMeasured = !measuredMass.trimmed().isEmpty();
    v[QStringLiteral("StWt")] = c.switches.kerbMass ? standardMass : none;
    v[QStringLiteral("weight")] = c.switches.kerbMass ? measuredMass : none;
    if (c.switches.kerbMass && massMeasured) {
        const Comparison cmp(standardMass, measuredMass);
        v[QStringLiteral("DtWt")] = G6(cmp.difference);
        v[QStringLiteral("perWt")] = F2(std::abs(cmp.percent));
        v[QStringLiteral("OkWt")] = Mark(cmp.within(3, HeavyKind(r.carstyle) ? 500 : 100));
    } else {
        v[QStringLiteral("DtWt")] = v[QStringLiteral("perWt")] = v[QStringLiteral("OkWt")] = none;
    }

    // Measured side boards and cargo box, whatever the switches say.
    const float left = Number(r.Leftfenderheight_man);
    const float right = Number(r.Rightfenderheight_man);
    v[QStringLiteral("LeftFender")] = G6(left);
    v[QStringLiteral("RightFender")] = G6(right);
    const float boxLength = Number(r.CargoBoxLength_man);
    const float boxWidth = Number(r.CargoBoxWidth_man);
    const float boxHeight = (left + right) / 2.0f;
    v[QStringLiteral("CBLen")] = boxLength > 0 ? G6(boxLength) : none;
    v[QStringLiteral("CBWid")] = boxWidth > 0 ? G6(boxWidth) : none;
    v[QStringLiteral("CBHei")] = boxHeight > 0 ? G6(boxHeight) : none;

    for (int i = 0; i < 4; ++i)
        v[QStringLiteral("CapImg%1").arg(i + 1)] = PictureUrl(c.pictures[size_t(i)], c.pictureBase);
    return v;
}

QString FillReport(const QString& templateText, const MeasureRecord& record, const ReportContext& context)
{
    const QHash<QString, QString> values = ReportValues(record, context);
    qsizetype longestName = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        longestName = std::max(longestName, it.key().size());

    const QString& t = templateText;
    QString out;
    out.reserve(t.size() + t.size() / 4);
    qsizetype at = 0;
    while (at < t.size()) {
        const qsizetype open = t.indexOf(u'$', at);
        if (open < 0) {
            out += QStringView(t).sliced(at);
            break;
        }
        out += QStringView(t).sliced(at, open - at);
        const qsizetype close = t.indexOf(u'$', open + 1);
        if (close < 0) {
            out += QStringView(t).sliced(open);
            break;
        }
        const qsizetype length = close - open - 1;
        const auto found = length > 0 && length <= longestName ? values.constFind(t.sliced(open + 1, length))
                                                               : values.cend();
        if (found != values.cend()) {
            out += Escaped(*found);
            at = close + 1;
        } else {
            // The closing dollar may open the next placeholder.
            out += u'$';
            at = open + 1;
        }
    }
    return out;
}

std::array<QString, 4> LivePicturePaths(const QString& imageDirectory, const QString& imageName)
{
    const QDir dir(imageDirectory);
    return {dir.filePath(QStringLiteral("1.jpg")), dir.filePath(QStringLiteral("2.jpg")),
            dir.filePath(imageName + QStringLiteral("_1.jpg")),
            dir.filePath(imageName + QStringLiteral("_2.jpg"))};
}

} // namespace records
