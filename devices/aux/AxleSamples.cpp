/*
 * Turns a sequence of lettered distance samples into axle positions and up to four spacing fields.
 * FindAxles collects B, C, A triples; Differences subtracts consecutive positions; EvaluateAxles
 * then picks tractor, kingpin, start-axle-text or plain rules from the first letter of the vehicle
 * type. FromSettings reads the correction and kingpin settings at call time. Samples are stored as
 * blocks between "%" lines with CR LF ends, and reading returns only the first block.
 */
#include "devices/aux/AxleSamples.h"

#include "config/IniSettings.h"
#include "config/Keys.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace aux {

namespace {

constexpr int kMaxRise = -99;
constexpr int kFields = 4;

// Sums of differences are taken wide: a recorded pass read back offline may hold any numbers. A value
// beyond int is shown as the nearest int.
using Wide = long long;

int Narrow(Wide value)
{
    return int(std::clamp<Wide>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The differences of consecutive axle positions, first minus second and so on.
std::vector<Wide> Differences(const std::vector<Axle>& axles)
{
    std::vector<Wide> d;
    for (size_t i = 0; i + 1 < axles.size(); ++i)
        d.push_back(Wide(axles[i].position) - axles[i + 1].position);
    return d;
}

void Tractor(const std::vector<Wide>& d, int axleCount, double startAxle, AxleFields& out)
{
    // Fields are filled while their number stays below both the start axle and the axle count. For
    // example, start 3.5 with 5 axles fills fields 1 to 3 from d[0..2], and start 0 fills nothing.
    const double limit = std::min(startAxle, double(axleCount));
    for (int field = 1; field <= kFields && field < limit && size_t(field - 1) < d.size(); ++field)
        out.values[size_t(field - 1)] = Narrow(d[size_t(field - 1)]);
}

void TrailerWithKingpin(const std::vector<Axle>& axles, const std::vector<Wide>& d, double startAxle,
                        const AxleContext& c, AxleFields& out)
{
    // "3.5" counts as the third axle.
    const int m = std::isfinite(startAxle) && std::abs(startAxle) < 1e6 ? int(startAxle) : 0;
    if (m <= 2) {
        out.status = QStringLiteral("车轮定位参数输入错误，必须大于2");
        return;
    }
    const int n = int(axles.size());
    if (n < m)
        return;
    const Axle& start = axles[size_t(m - 1)];
    // Halving truncates toward zero, as the station's integers do.
    const Wide midpoint = (Wide(start.position) + start.auxiliary) / 2;
    const Wide p = c.kingpinPosition;
    const Wide ad = c.axisDistanceCorrection;
    // Since n is at least m, d holds every index used below. For m above 5 with the kingpin ahead
    // of the midpoint, the first field stays unset.
    if (p >= midpoint) {
        out.values[0] = Narrow(std::abs(p - midpoint + c.offsetWheelPin));
    } else if (m == 3) {
        out.values[0] = Narrow(d[1] + 300 + ad);
    } else if (m == 4) {
        out.values[0] = Narrow(d[1] / 2 + d[2] + 300 + ad);
    } else if (m == 5) {
        out.values[0] = Narrow(d[2] + d[3] + 700 + ad);
    }
    // Example: with m = 3 and n = 6, fields 2 to 4 get |axle4-axle3|, |axle5-axle4| and
    // |axle6-axle5|.
    for (int j = m, field = 1; j < n && field < kFields; ++j, ++field)
        out.values[size_t(field)] =
            Narrow(std::abs(Wide(axles[size_t(j)].position) - axles[size_t(j - 1)].position));
}

void TrailerWithoutKingpin(const std::vector<Wide>& d, const QString& startAxle, Wide ad, AxleFields& out)
{
    auto has = [&](size_t i) { return i < d.size(); };
    // The first field, and where the plain differences of the others start with what they add.
    size_t next = 0;
    Wide add = 0;
    // The start axle is matched as exact trimmed text, so "2.0" selects nothing. A branch may skip
    // the first field when its differences are missing, yet the later fields still start at next.
    if (startAxle == QLatin1String("2")) {
        if (has(1))
            out.values[0] = Narrow(d[1] + 300 + ad);
        next = 2;
        add = 300;
    } else if (startAxle == QLatin1String("2.5")) {
        if (has(2))
            out.values[0] = Narrow(d[1] / 2 + d[2] + 300 + ad);
        next = 3;
        add = 300;
    } else if (startAxle == QLatin1String("3")) {
        if (has(3))
            out.values[0] = Narrow(d[2] + d[3] + 700 + ad);
        next = 4;
        add = 700;
    } else if (startAxle == QLatin1String("3.5")) {
        if (has(4))
            out.values[0] = Narrow(d[2] / 2 + d[3] + d[4] + ad);
        next = 5;
        add = 0;
    } else {
        return; // "4", "5" and anything else: nothing
    }
    // Example for "2" with differences 1200, 1300, 1100 and 1250: field 1 is 1300+300+ad, fields 2
    // and 3 are 1400 and 1550, and field 4 stays unset.
    for (size_t field = 1; field < kFields && has(next); ++field, ++next)
        out.values[field] = Narrow(d[next] + add);
}

std::optional<AxleSample> ParseSampleLine(QByteArrayView line)
{
    const qsizetype tab = line.indexOf('\t');
    // Example: "1234\tA" passes, while "\tA" and "1234\tAB" are rejected.
    if (tab <= 0 || tab + 2 != line.size())
        return std::nullopt;
    const char letter = line.at(tab + 1);
    if (letter != 'A' && letter != 'B' && letter != 'C')
        return std::nullopt;
    int distance = 0;
    const char* begin = line.data();
    const char* end = begin + tab;
    const auto [ptr, error] = std::from_chars(begin, end, distance);
    // from_chars must consume the whole distance, so "12x" or a value beyond int is rejected; a
    // leading minus is accepted.
    if (error != std::errc() || ptr != end)
        return std::nullopt;
    return AxleSample{distance, letter};
}

} // namespace

std::vector<Axle> FindAxles(std::span<const AxleSample> s)
{
    std::vector<Axle> axles;
    size_t i = 0;
    while (i + 2 < s.size()) {
        const AxleSample& b = s[i];
        const AxleSample& c = s[i + 1];
        const AxleSample& a = s[i + 2];
        // Widened: distances are readings of outside devices.
        const long long d1 = b.distance, d2 = c.distance, d3 = a.distance;
        // Example: B 1500, C 1550, A 1600 passes because each step is -50, not below -99. The axle
        // takes A's distance as its position and C's as its auxiliary value, and the scan skips
        // all three samples; a failed triple advances by one sample only.
        if (b.letter == 'B' && c.letter == 'C' && a.letter == 'A' && d1 - d2 >= kMaxRise &&
            d2 - d3 >= kMaxRise) {
            axles.push_back({a.distance, c.distance});
            i += 3;
        } else {
            ++i;
        }
    }
    return axles;
}

AxleContext AxleContext::FromSettings(const QString& vehicleType, const QString& startAxle,
                                      int kingpinPosition)
{
    AxleContext c;
    c.vehicleType = vehicleType;
    c.startAxle = startAxle;
    c.kingpinMeasuring = config::SettingBool(config::keys::user::AxisMeasurePinPos);
    c.axisDistanceCorrection = config::SettingInt(config::keys::results::AxisDistance);
    c.offsetWheelPin = config::SettingInt(config::keys::user::OffsetWheelPin);
    c.kingpinPosition = kingpinPosition;
    return c;
}

AxleFields EvaluateAxles(std::span<const AxleSample> samples, const AxleContext& context)
{
    AxleFields out;
    const std::vector<Axle> axles = FindAxles(samples);
    const std::vector<Wide> d = Differences(axles);
    const QString type = context.vehicleType.trimmed();
    // Only the first letter after trimming decides, so an empty type gets the plain differences.
    const bool tractor = type.startsWith(u'Q');
    const bool trailer = type.startsWith(u'G') || type.startsWith(u'B');
    if (!tractor && !trailer) {
        for (size_t i = 0; i < kFields && i < d.size(); ++i)
            out.values[i] = Narrow(d[i]);
        return out;
    }
    bool numeric = false;
    // Non-numeric start text counts as 0, so tractors fill nothing and the kingpin rule sets its
    // error status.
    double start = context.startAxle.trimmed().toDouble(&numeric);
    if (!numeric)
        start = 0;
    if (tractor)
        Tractor(d, int(axles.size()), start, out);
    else if (context.kingpinMeasuring)
        TrailerWithKingpin(axles, d, start, context, out);
    else
        TrailerWithoutKingpin(d, context.startAxle.trimmed(), context.axisDistanceCorrection, out);
    return out;
}

QByteArray AxleBlock(std::span<const AxleSample> samples)
{
    // Example: samples 1500 B and 1600 A give "%\r\n1500\tB\r\n1600\tA\r\n%\r\n".
    QByteArray block = "%\r\n";
    for (const AxleSample& s : samples)
        block += QByteArray::number(s.distance) + '\t' + s.letter + "\r\n";
    block += "%\r\n";
    return block;
}

bool AppendAxleBlock(const QString& path, std::span<const AxleSample> samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block = AxleBlock(samples);
    return file.write(block) == block.size() && file.flush();
}

std::vector<AxleSample> ParseAxleBlock(QByteArrayView contents)
{
    std::vector<AxleSample> samples;
    bool inBlock = false;
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        QByteArrayView line = contents.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // The first "%" line opens the block and the second ends the whole parse, so later blocks
        // appended to the file are ignored. Malformed sample lines are skipped.
        if (line == QByteArrayView("%")) {
            if (inBlock)
                break;
            inBlock = true;
            continue;
        }
        if (!inBlock)
            continue;
        if (const std::optional<AxleSample> sample = ParseSampleLine(line))
            samples.push_back(*sample);
    }
    return samples;
}

std::vector<AxleSample> ReadAxleBlock(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseAxleBlock(file.readAll());
}

} // namespace aux
