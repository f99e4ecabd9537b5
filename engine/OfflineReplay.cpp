#include "engine/OfflineReplay.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>

namespace engine {

QString PassPrefixFromPath(const QString& path)
{
    if (path.endsWith(QLatin1Char('$')))
        return path;
    return path.left(std::max<qsizetype>(0, path.size() - 5));
}

bool IsMeasureMode(int mode)
{
    return (mode >= 0 && mode <= 8) || mode == 15;
}

std::optional<int> ModeFromPassDirectory(const QString& path)
{
    const QString directory = QFileInfo(path).dir().dirName();
    bool ok = false;
    const int mode = directory.toInt(&ok);
    if (ok && IsMeasureMode(mode) && directory == QString::number(mode))
        return mode;
    return std::nullopt;
}

PassReport EvaluatePass(Kestran& engine, const QString& prefix)
{
    PassReport report;
    report.mode = engine.MeasureMode();
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&engine, &Kestran::VehicleOut, [&] { report.events << "VehicleOut"; });
    connections << QObject::connect(&engine, &Kestran::FileReadFailed, [&] {
        report.events << "FileReadFailed";
        report.fileReadFailed = true;
    });
    connections << QObject::connect(&engine, &Kestran::VehicleSpeedIsOverSpeed,
                                    [&] { report.events << "VehicleSpeedIsOverSpeed"; });
    connections << QObject::connect(&engine, &Kestran::Processing,
                                    [&](const QString& info) { report.events << "Processing:" + info; });
    connections << QObject::connect(&engine, &Kestran::ScanComplete,
                                    [&](int length, int width, int height, int left, int right, int boxWidth,
                                        int boxLength, std::string image) {
                                        report.events << "ScanComplete";
                                        report.scanComplete = true;
                                        report.length = length;
                                        report.width = width;
                                        report.height = height;
                                        report.leftfender = left;
                                        report.rightfender = right;
                                        report.cargoboxwidth = boxWidth;
                                        report.cargoboxlength = boxLength;
                                        report.imagename = std::move(image);
                                    });

    engine.SetRecordPrefix(prefix);
    engine.SetVehicleIn(false);
    engine.SetVehicleWasIn(true);
    engine.ProcessPass();
    engine.ResetPassage();

    for (const auto& c : connections)
        QObject::disconnect(c);

    const auto [w, h, l] = engine.Dimensions();
    report.outlineWidth = w;
    report.outlineHeight = h;
    report.outlineLength = l;
    report.frontLength = engine.FrontLength();
    report.leftMaxSpeed = engine.LeftMaxSpeed();
    report.rightMaxSpeed = engine.RightMaxSpeed();
    report.kingpinPosition = engine.KingpinPosition();
    report.kingpinSpan = engine.KingpinSpan();
    report.leftProfiles = int(engine.LeftProfiles().size());
    report.rightProfiles = int(engine.RightProfiles().size());
    return report;
}

namespace {

void appendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (const unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void appendNumber(std::string& out, float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendNumber(std::string& out, int value)
{
    out += std::to_string(value);
}

template <typename T> void appendField(std::string& out, const char* key, T value)
{
    out += ",\"";
    out += key;
    out += "\":";
    appendNumber(out, value);
}

} // namespace

std::string PassReportToJson(const PassReport& r)
{
    std::string out = "{\"path\":";
    appendJsonString(out, r.path.toStdString());
    out += ",\"ok\":";
    out += r.scanComplete ? "true" : "false";
    appendField(out, "mode", r.mode);
    out += ",\"events\":[";
    for (qsizetype i = 0; i < r.events.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, r.events[i].toStdString());
    }
    out += ']';
    if (r.scanComplete) {
        appendField(out, "length", r.length);
        appendField(out, "width", r.width);
        appendField(out, "height", r.height);
        appendField(out, "leftfender", r.leftfender);
        appendField(out, "rightfender", r.rightfender);
        appendField(out, "cargoboxwidth", r.cargoboxwidth);
        appendField(out, "cargoboxlength", r.cargoboxlength);
        out += ",\"imagename\":";
        appendJsonString(out, r.imagename);
    }
    out += ",\"outline\":{\"width\":";
    appendNumber(out, r.outlineWidth);
    out += ",\"height\":";
    appendNumber(out, r.outlineHeight);
    out += ",\"length\":";
    appendNumber(out, r.outlineLength);
    out += '}';
    appendField(out, "frontLength", r.frontLength);
    appendField(out, "leftMaxSpeed", r.leftMaxSpeed);
    appendField(out, "rightMaxSpeed", r.rightMaxSpeed);
    appendField(out, "kingpinPosition", r.kingpinPosition);
    appendField(out, "kingpinSpan", r.kingpinSpan);
    appendField(out, "leftProfiles", r.leftProfiles);
    appendField(out, "rightProfiles", r.rightProfiles);
    out += '}';
    return out;
}

} // namespace engine
