#pragma once

#include "devices/aux/AxleSamples.h"
#include "devices/aux/SerialReader.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace aux {

// The axle-distance sensor on its serial port (V1.0/AxisDistancePort at AxisDistanceBaud). While a
// measurement runs every "A", "B" or "C" byte it sends becomes a sample stamped with the vehicle's
// distance at the moment it arrived (every such byte, however many a read brings); other bytes are
// ignored. At the end of the pass the samples go into the pass's "F.rec" (or, for an offline pass,
// come back from it) and are evaluated (AxleSamples.h).
//
// Threads: everything but the distance source belongs to the owner's (user-interface) thread. The
// distance source runs on the sampling thread and must not block (the front scanner's distance is a
// plain value). sampleTaken is emitted on the sampling thread (queued to receivers elsewhere).
class AxleSensor : public QObject
{
    Q_OBJECT

public:
    using DistanceSource = std::function<int()>;

    explicit AxleSensor(QObject* parent = nullptr);
    ~AxleSensor() override;

    // Main-window construction, when axle distances are measured.
    bool open(int port, int baudRate);
    bool openFromSettings();
    bool isOpen() const { return reader_.isOpen(); }
    void close();

    void setDistanceSource(DistanceSource source);

    // StartMeasure: throws away what waits on the port and samples until stopSampling. False when
    // the port is not open (no samples are taken then).
    bool startSampling();
    // Every end of a pass: the result, a failed pass (DataError, FileReadFailed, over-speed), a new
    // measurement. Harmless when not sampling.
    void stopSampling();
    bool sampling() const { return reader_.running(); }

    std::vector<AxleSample> samples() const;
    // NewMeasurement.
    void clearSamples();

    // The result of a live pass: stops sampling, appends the samples as a block to `frontFile` (the
    // pass's "F.rec"), empties the list and returns the samples. False in `written` when the block
    // could not be written.
    std::vector<AxleSample> finishLivePass(const QString& frontFile, bool* written = nullptr);
    // The result of an offline pass: stops sampling, empties the list and returns the samples of the
    // first block in `frontFile`.
    std::vector<AxleSample> finishOfflinePass(const QString& frontFile);

signals:
    void sampleTaken(int distance, char letter);

private:
    void take(const char* data, int size);

    SerialReader reader_;
    DistanceSource distance_;
    mutable std::mutex mutex_; // guards samples_ and distance_ while sampling
    std::vector<AxleSample> samples_;
};

} // namespace aux
