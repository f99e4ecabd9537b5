/*
 * Replays one recorded pass through a Kestran engine and turns what it reports into a single line
 * of JSON. EvaluatePass attaches a PassReportRecorder to the engine's signals and puts the engine
 * in the state of a vehicle that has just left. It then runs ProcessPass and resets the passage,
 * and finish disconnects the recorder and adds the measurements the engine still holds.
 * PassReportToJson writes the report by hand in a fixed key order. PassPrefixFromPath and
 * ModeFromPassDirectory derive a pass's prefix and its measurement mode from a file path.
 */
#include "engine/OfflineReplay.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>

namespace engine {

QString PassPrefixFromPath(const QString& path)
{
    if (path.endsWith(QLatin1Char('$')))
        return path;
    // Dropping five characters turns "…$0.rec" into "…$"; a path shorter than five characters
    // gives an empty string instead of a negative count.
    return path.left(std::max<qsizetype>(0, path.size() - 5));
}

bool IsMeasureMode(int mode)
{
    // Modes 0 to 8 and 15 are measurement modes; 9 to 14 and negatives are not.
    return (mode >= 0 && mode <= 8) || mode == 15;
}

std::optional<int> ModeFromPassDirectory(const QString& path)
{
    const QString directory = QFileInfo(path).dir().dirName();
    bool ok = false;
    const int mode = directory.toInt(&ok);
    // Comparing with the printed number rejects names that toInt accepts in another spelling, such
    // as "03", so only a directory named exactly "3" yields 3.
    if (ok && IsMeasureMode(mode) && directory == QString::number(mode))
        return mode;
    return std::nullopt;
}

PassReportRecorder::PassReportRecorder(Kestran& engine, QObject* context) : engine_(engine)
{
    report_.mode = engine.MeasureMode();
    // The lambdas write through this reference, and some also set ended_ through this, so none may
    // run once the recorder is gone; the destructor disconnects them.
    PassReport& r = report_;
    // VehicleOut and Processing are only logged; the other four signals also set ended_.
    connections_ << QObject::connect(&engine, &Kestran::VehicleOut, context,
                                     [&r] { r.events << "VehicleOut"; });
    connections_ << QObject::connect(&engine, &Kestran::FileReadFailed, context, [this, &r] {
        r.events << "FileReadFailed";
        r.fileReadFailed = true;
        ended_ = true;
    });
    connections_ << QObject::connect(&engine, &Kestran::VehicleSpeedIsOverSpeed, context, [this, &r] {
        r.events << "VehicleSpeedIsOverSpeed";
        ended_ = true;
    });
    connections_ << QObject::connect(&engine, &Kestran::DataError, context, [this, &r] {
        r.events << "DataError";
        r.dataError = true;
        ended_ = true;
    });
    connections_ << QObject::connect(&engine, &Kestran::Processing, context,
                                     [&r](const QString& info) { r.events << "Processing:" + info; });
    connections_ << QObject::connect(&engine, &Kestran::ScanComplete, context,
                                     [this, &r](int length, int width, int height, int left, int right,
                                                int boxWidth, int boxLength, std::string image) {
                                         r.events << "ScanComplete";
                                         r.scanComplete = true;
                                         r.length = length;
                                         r.width = width;
                                         r.height = height;
                                         r.leftfender = left;
                                         r.rightfender = right;
                                         r.cargoboxwidth = boxWidth;
                                         r.cargoboxlength = boxLength;
                                         r.imagename = std::move(image);
                                         ended_ = true;
                                     });
}

PassReportRecorder::~PassReportRecorder()
{
    // Disconnecting here keeps later emissions from calling lambdas that reference a destroyed
    // recorder.
    for (const auto& c : connections_)
        QObject::disconnect(c);
}

PassReport PassReportRecorder::finish()
{
    // Disconnecting first freezes the event list, so a signal arriving after finish cannot change
    // the report; a second call finds no connections and only reads the engine again.
    for (const auto& c : connections_)
        QObject::disconnect(c);
    connections_.clear();
    // A copy is returned, so report() still shows the values gathered from signals alone.
    PassReport report = report_;
    // These getters are read at call time, from whatever the evaluation and ResetPassage left in
    // the engine.
    const auto [w, h, l] = engine_.Dimensions();
    report.outlineWidth = w;
    report.outlineHeight = h;
    report.outlineLength = l;
    report.frontLength = engine_.FrontLength();
    report.leftMaxSpeed = engine_.LeftMaxSpeed();
    report.rightMaxSpeed = engine_.RightMaxSpeed();
    report.kingpinPosition = engine_.KingpinPosition();
    report.kingpinSpan = engine_.KingpinSpan();
    // Only the profile counts are kept, not the profiles.
    report.leftProfiles = int(engine_.LeftProfiles().size());
    report.rightProfiles = int(engine_.RightProfiles().size());
    return report;
}

PassReport EvaluatePass(Kestran& engine, const QString& prefix)
{
    // With the engine as context, signals emitted on the engine object's thread reach the lambdas
    // directly, so they are recorded before ProcessPass returns.
    PassReportRecorder recorder(engine, &engine);
    engine.SetRecordPrefix(prefix);
    // Not in, but previously in, is the state of a vehicle that has just left.
    engine.SetVehicleIn(false);
    engine.SetVehicleWasIn(true);
    engine.ProcessPass();
    engine.ResetPassage();
    // finish runs after ResetPassage, so the engine values it adds are those that remain after the
    // reset.
    return recorder.finish();
}

namespace {

void appendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    // Iterating over unsigned bytes keeps UTF-8 bytes at 0x80 and above from looking negative, so
    // they pass through unchanged.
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
    // std::to_chars writes the shortest form that reads back as the same float, e.g. 0.5f as
    // "0.5"; it writes no terminator, so the text ends at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendNumber(std::string& out, int value)
{
    out += std::to_string(value);
}

template <typename T> void appendField(std::string& out, const char* key, T value)
{
    // Each field starts with a comma, so it can only follow an earlier member, which is why "path"
    // is always written first. Example: key "mode" with value 3 appends ,"mode":3.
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
    // "ok" is simply scanComplete.
    out += r.scanComplete ? "true" : "false";
    appendField(out, "mode", r.mode);
    out += ",\"events\":[";
    for (qsizetype i = 0; i < r.events.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, r.events[i].toStdString());
    }
    out += ']';
    // Scan values and the image name appear only when ScanComplete arrived; the outline and engine
    // values are always written.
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
