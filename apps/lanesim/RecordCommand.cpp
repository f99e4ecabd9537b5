// lanesim record: drives one simulated vehicle through the gate and writes the recorded pass.
#include "apps/lanesim/Commands.h"

#include "sim/PassRecorder.h"
#include "sim/VehicleKinds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: lanesim record --kind CODE --seed N --out DIR [--speed MMPS] [--kingpin] [--length MM]\n"
    "                      [--noise MM] [--variation FRACTION] [--ini]\n"
    "  writes DIR/Datas/<mode>/R<date>_<time>$ 0.rec, 1.rec, F.rec (Pin.rec with --kingpin) and\n"
    "  truth.json; --ini also writes the lane's settings to DIR/RAR4ezerIdarav.ini";

// Fields that are optional stay empty unless given, so the library defaults apply. speed defaults
// to 1111, and seed is required.
struct Options
{
    QString kind;
    std::optional<quint32> seed;
    QString out;
    double speed = 1111;
    bool kingpin = false;
    std::optional<int> length;
    std::optional<int> noise;
    std::optional<double> variation;
    bool ini = false;
};

// Prints the message and the usage to standard error, and returns exit status 2.
int fail(const QString& message)
{
    std::fprintf(stderr, "lanesim record: %s\n%s\n", qPrintable(message), kUsage);
    return 2;
}

// Returns an error text, or an empty one when the arguments are good.
QString parse(const QStringList& args, Options& o)
{
    // --kingpin and --ini take no value. Every other option reads the next argument through next,
    // which moves i past it. The first bad option ends parsing.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&](QString& value) {
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == "--kind") {
            ok = next(o.kind);
        } else if (a == "--seed") {
            ok = next(v);
            if (ok)
                o.seed = v.toUInt(&ok);
        } else if (a == "--out") {
            ok = next(o.out);
        } else if (a == "--speed") {
            ok = next(v);
            if (ok)
                o.speed = v.toDouble(&ok);
            // A missing value leaves ok false, and the && short-circuits before the value is
            // tested. This is also why the optional fields below are dereferenced only when set.
            ok = ok && std::isfinite(o.speed) && o.speed > 0;
        } else if (a == "--kingpin") {
            o.kingpin = true;
        } else if (a == "--length") {
            ok = next(v);
            if (ok)
                o.length = v.toInt(&ok);
            // Length must be above 3000 and at most 30000 mm.
            ok = ok && *o.length > 3000 && *o.length <= 30000;
        } else if (a == "--noise") {
            ok = next(v);
            if (ok)
                o.noise = v.toInt(&ok);
            ok = ok && *o.noise >= 0 && *o.noise <= 100;
        } else if (a == "--variation") {
            ok = next(v);
            if (ok)
                o.variation = v.toDouble(&ok);
            // Variation must be at least 0 and below 0.5.
            ok = ok && *o.variation >= 0 && *o.variation < 0.5;
        } else if (a == "--ini") {
            o.ini = true;
        } else {
            return QStringLiteral("unknown argument %1").arg(a);
        }
        if (!ok)
            return QStringLiteral("bad or missing value for %1").arg(a);
    }
    // The required options are checked after the loop, so they may appear in any order.
    if (o.kind.isEmpty() || !o.seed || o.out.isEmpty())
        return QStringLiteral("--kind, --seed and --out are required");
    return {};
}

} // namespace

int RunRecordCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Help is checked before parsing, so -h or --help anywhere wins even when other arguments are
    // bad.
    if (args.contains("-h") || args.contains("--help")) {
        std::printf("%s\n", kUsage);
        return 0;
    }
    Options o;
    if (const QString error = parse(args, o); !error.isEmpty())
        return fail(error);

    sim::VehicleOptions vehicleOptions;
    vehicleOptions.length = o.length;
    std::optional<sim::Vehicle> vehicle = sim::MakeVehicle(o.kind.toStdString(), vehicleOptions);
    // An unknown kind is reported together with the list of kinds that are known.
    if (!vehicle) {
        QStringList kinds;
        for (const std::string& k : sim::VehicleKinds())
            kinds << QString::fromStdString(k);
        return fail(QStringLiteral("unknown kind %1 (known: %2)").arg(o.kind, kinds.join(' ')));
    }

    sim::Lane lane = sim::DefaultLane();
    if (o.noise)
        lane.rangeNoise = *o.noise;
    sim::PassSchedule schedule;
    // The same seed feeds the schedule's clock start, the model and the local start time passed to
    // RecordPass.
    schedule.startTime = sim::ClockStartForSeed(*o.seed);
    schedule.speed = o.speed;
    if (o.variation)
        schedule.variation = *o.variation;
    const sim::LaneModel model(lane, std::move(*vehicle), schedule, *o.seed);

    sim::RecordSettings settings;
    settings.outDir = o.out;
    settings.kingpin = o.kingpin;
    QString error;
    const auto pass = sim::RecordPass(model, sim::LocalStartForSeed(*o.seed), settings, &error);
    if (!pass) {
        std::fprintf(stderr, "lanesim record: %s\n", qPrintable(error));
        return 1;
    }

    const QJsonObject truth = sim::TruthJson(model, *o.seed, *pass, o.kingpin);
    const QByteArray json = QJsonDocument(truth).toJson(QJsonDocument::Indented);
    // truth.json goes next to the recorded files, through the pass's prefixPath. A short write
    // counts as a failure.
    QFile truthFile(pass->prefixPath + "truth.json");
    if (!truthFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || truthFile.write(json) != json.size()) {
        std::fprintf(stderr, "lanesim record: cannot write %s\n", qPrintable(truthFile.fileName()));
        return 1;
    }
    // The ini is written only after truth.json succeeds. It uses the lane with any --noise value
    // applied.
    if (o.ini && !sim::WriteLaneIni(QDir(o.out).filePath("RAR4ezerIdarav.ini"), lane, &error)) {
        std::fprintf(stderr, "lanesim record: %s\n", qPrintable(error));
        return 1;
    }
    // On success, the truth is also printed to standard output as one compact JSON line.
    std::printf("%s\n", QJsonDocument(truth).toJson(QJsonDocument::Compact).constData());
    return 0;
}
