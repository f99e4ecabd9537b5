#pragma once

#include "drivers/frontsensors/AbstractSickSensor.h"
#include "drivers/frontsensors/SickCodec.h"
#include "drivers/frontsensors/SickDataFile.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace pacpus {

class SickSocket;

// A SICK LMS511 as the lane's front sensor. It logs in, sets the output range (90 to 185 degrees
// of the scanner, i.e. from straight down towards the approaching vehicle), subscribes to the scan
// data, tests every scan's DIST1 ranges against the background computed from the lane geometry and
// publishes the nearest object's horizontal distance with Scanning (0: nothing in front of the
// background). With `record` set, every scan also goes to the data file (name + "_data.utc" in
// the working directory, bounded, see SickDataFile); a data file that cannot be opened is logged
// and the sensor runs on without recording.
//
// Threads: created, started, stopped and deleted in one thread with an event loop; the socket's
// notifications, the posted frame events and Scanning all happen in that thread. The access
// password comes from the setting [SICK] AccessPassword and is never logged.
class SickLMSSensor : public AbstractSickSensor
{
    Q_OBJECT
public:
    // The window of DIST1 values the object test covers. Nothing changes it after construction.
    static constexpr int kStartIndex = 0;
    static constexpr int kEndIndex = 510;
    static constexpr int kCount = 510;
    static constexpr int kRotation = 0;
    // No scan of the scanner carries more values than this.
    static constexpr int kMaxIndex = 900;
    // Object values a scan needs before it counts as an object.
    static constexpr int kMinObjectValues = 2;

    explicit SickLMSSensor(QString name = QStringLiteral("SickLMSDefault"),
                           QString host = QStringLiteral("192.168.0.18"), int port = 1211, bool record = true,
                           QObject* parent = nullptr);
    ~SickLMSSensor() override;

    // Connects to the scanner and opens the data file; the scanner is configured as soon as the
    // connection is up (configure()). Without a connection no scans arrive and Scanning stays silent.
    void startSensor() override;
    // Unsubscribes from the scan data, closes the connection and the data file, and drops what was
    // received but not yet handled: no Scanning follows.
    void stopSensor() override;
    // Background from the lane geometry: x the horizontal distance to the lane boundary, y the
    // vertical distance to the floor.
    bool buildBackground(int x, int y);

    int distance() const { return distance_; }
    // The scan counter of the last scan-data telegram (its ninth token): Scanning's listeners learn
    // from it which scan the distance belongs to.
    std::uint32_t scanCounter() const { return scanCounter_; }
    const std::vector<int>& background() const { return background_; }
    const SickScanConfig& scanConfig() const { return scanConfig_; }
    bool recording() const { return dataFile_.isOpen(); }
    const QString& dataFileName() const { return dataFileName_; }
    void setDataFileLimit(qint64 bytes) { dataFile_.setLimit(bytes); }
    SickSocket* socket() const { return socket_; }

signals:
    void Scanning(int distance);

public slots:
    // Sends the start-up telegrams without waiting for the answers: login, output range, store,
    // run, subscribe.
    void configure();

protected:
    void customEvent(QEvent* event) override;

private:
    void handleFrame(SickFrame& frame);
    void handleScanData(SickFrame& frame);
    void send(std::string_view text);

    SickSocket* socket_;
    QString host_;
    int port_;
    bool record_;
    SickScanConfig scanConfig_;
    QString dataFileName_;
    SickTelegramCutter cutter_;
    std::deque<SickFrame> frames_;
    SickDataFile dataFile_;
    std::vector<int> background_;
    int startIndex_ = kStartIndex;
    int endIndex_ = kEndIndex;
    int count_ = kCount;
    int rotation_ = kRotation;
    int distance_ = 0;
    std::uint32_t scanCounter_ = 0;
};

} // namespace pacpus
