/*
 * Drives the SICK scanner over a SickSocket. Socket reads arrive as posted SickFrameEvents, the
 * cutter turns them into telegrams, and scan data goes to the object test, Scanning and the data
 * file. configure() runs when the socket emits configuration. startSensor and stopSensor clear the
 * cutter and open or close the file, and stopSensor also discards posted reads.
 */
#include "drivers/frontsensors/SickLMSSensor.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/frontsensors/Log.h"
#include "drivers/frontsensors/SickFrameEvent.h"
#include "drivers/frontsensors/SickSocket.h"
#include "drivers/frontsensors/SweepObjectTest.h"
#include "drivers/frontsensors/SweepTables.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace pacpus {
namespace {

// atan() in radians to 1/6-degree steps.
constexpr double kStepsPerRadian = 343.77;

} // namespace

// name_ is used rather than name, because the base already received the moved name. dataFileName_
// is declared before dataFile_, so it is set when dataFile_ is built from it.
SickLMSSensor::SickLMSSensor(QString name, QString host, int port, bool record, QObject* parent)
    : AbstractSickSensor(std::move(name), parent), socket_(new SickSocket(this)), host_(std::move(host)),
      port_(port), record_(record), dataFileName_(name_ + QStringLiteral("_data.utc")),
      dataFile_(dataFileName_)
{
    connect(socket_, &SickSocket::configuration, this, &SickLMSSensor::configure);
}

SickLMSSensor::~SickLMSSensor()
{
    dataFile_.close();
}

void SickLMSSensor::startSensor()
{
    // Bytes held from an earlier connection must not join the new stream.
    cutter_.clear();
    socket_->connectToServer(host_, port_);
    if (!record_)
        return;
    QString error;
    if (!dataFile_.open(&error))
        qCWarning(lcFrontSensors, "%s: cannot open the data file %s (%s); scans are not recorded",
                  qPrintable(name_), qPrintable(dataFileName_), qPrintable(error));
}

void SickLMSSensor::stopSensor()
{
    // Sent while the connection is still open, before closeSocket.
    send(kSickUnsubscribeCommand);
    socket_->closeSocket();
    // What was read but not yet handled goes too: a stopped sensor publishes nothing more.
    QCoreApplication::removePostedEvents(this, SickFrameEvent::kType);
    cutter_.clear();
    frames_.clear();
    dataFile_.close();
}

void SickLMSSensor::send(std::string_view text)
{
    // Latin-1 maps each byte, STX and ETX included, to one character.
    socket_->sendToServer(QString::fromLatin1(SickCommand(text)));
}

void SickLMSSensor::configure()
{
    cutter_.clear();
    const QString setting = config::SettingText(config::keys::sickDriver::AccessPassword);
    if (const auto password = SickAccessPassword(setting.toStdString()))
        send(SickLoginCommand(*password));
    else
        qCWarning(lcFrontSensors,
                  "%s: the access password setting is not eight hexadecimal digits; not logging "
                  "in, so the scanner keeps its stored output range",
                  qPrintable(name_));
    // Sent whether or not the login was sent.
    for (const std::string_view command : kSickConfigureCommands)
        send(command);
}

bool SickLMSSensor::buildBackground(int x, int y)
{
    background_ =
        frontsensors::SweepBackground(x, y, kStepsPerRadian, startIndex_, count_, rotation_ + startIndex_,
                                      frontsensors::kSickSin, frontsensors::kSickCos);
    for (size_t i = 0; i < background_.size(); ++i)
        qCDebug(lcFrontSensors, "BackgroundDatas[%d]:%d", int(i), background_[i]);
    return true;
}

void SickLMSSensor::customEvent(QEvent* event)
{
    if (event->type() != SickFrameEvent::kType) {
        AbstractSickSensor::customEvent(event);
        return;
    }
    // The type check above makes the cast valid; one block may complete several telegrams at once.
    cutter_.append(static_cast<SickFrameEvent*>(event)->block, frames_);
    // Taken off the queue before handling: a slot of Scanning may run a nested event loop.
    while (!frames_.empty()) {
        SickFrame frame = std::move(frames_.front());
        frames_.pop_front();
        handleFrame(frame);
    }
}

void SickLMSSensor::handleFrame(SickFrame& frame)
{
    // Only read answers and events are examined; every other telegram is dropped here.
    if (!IsSickReadAnswerOrEvent(frame.bytes))
        return;
    frame.tokens = SickTokens(frame.bytes);
    // tokens[0] holds STX and the kind, and tokens[1] the command name; answers of five tokens or
    // fewer are ignored.
    if (frame.tokens.size() <= 5)
        return;
    const std::string& command = frame.tokens[1];
    if (command == "LMDscandata") {
        handleScanData(frame);
    } else if (command == "LMPscancfg") {
        qCDebug(lcFrontSensors) << "Scan configuration message !";
        scanConfig_ = ParseSickScanConfig(frame.tokens);
        qCDebug(lcFrontSensors).nospace() << "(Scan config) Frequency : " << scanConfig_.scanFrequency
                                          << ", Resolution : " << scanConfig_.resolution;
        qCDebug(lcFrontSensors).nospace() << "(Scan config) Start angle : " << scanConfig_.startAngle
                                          << ", Stop angle : " << scanConfig_.stopAngle;
    }
}

void SickLMSSensor::handleScanData(SickFrame& frame)
{
    if (!ParseSickScanData(frame)) {
        qCDebug(lcFrontSensors, "%s: scan data telegram cut short; dropped", qPrintable(name_));
        return;
    }
    constexpr size_t kScanCounterToken = 8;
    if (frame.tokens.size() > kScanCounterToken)
        scanCounter_ = SickHex(frame.tokens[kScanCounterToken]);
    // The window runs from startIndex_ to endIndex_ capped at kMaxIndex, here 0 to 510.
    const auto found = frontsensors::SweepObjectDistance(
        frame.channels[DIST1], background_, startIndex_, std::min(endIndex_, kMaxIndex),
        startIndex_ + rotation_, frontsensors::kSickSin, kMinObjectValues);
    // An object at distance 0 or less updates distance_ without being published, while a scan with
    // no object publishes 0.
    if (found) {
        distance_ = *found;
        qCDebug(lcFrontSensors) << "object in" << distance_;
        if (distance_ > 0)
            emit Scanning(distance_);
    } else {
        emit Scanning(0);
    }
    // A failed append closes the file, so later scans skip recording.
    if (record_ && dataFile_.isOpen()) {
        QString error;
        if (!dataFile_.append(SickDataRecord(frame), &error))
            qCWarning(lcFrontSensors, "%s: cannot write the data file %s (%s); recording stops",
                      qPrintable(name_), qPrintable(dataFileName_), qPrintable(error));
    }
}

} // namespace pacpus
