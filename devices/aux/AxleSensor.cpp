/*
 * Turns the axle sensor's serial bytes into distance-stamped samples and hands them over at the
 * end of a pass. The reader calls take on its own thread, so the sample list and the distance
 * source are only touched under mutex_. The owner starts sampling, then finishes the pass either
 * live, appending the samples to the front file, or offline, reading them back from that file.
 */
#include "devices/aux/AxleSensor.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "devices/aux/Log.h"

namespace aux {

AxleSensor::AxleSensor(QObject* parent) : QObject(parent) {}

AxleSensor::~AxleSensor()
{
    close();
}

bool AxleSensor::open(int port, int baudRate)
{
    return reader_.open(port, baudRate);
}

bool AxleSensor::openFromSettings()
{
    return open(config::SettingInt(config::keys::user::AxisDistancePort),
                config::SettingInt(config::keys::user::AxisDistanceBaud));
}

void AxleSensor::close()
{
    reader_.close();
}

void AxleSensor::setDistanceSource(DistanceSource source)
{
    std::lock_guard lock(mutex_);
    distance_ = std::move(source);
}

bool AxleSensor::startSampling()
{
    // Stopping first means a second start never leaves an earlier reading running beside the new
    // one.
    reader_.stop();
    if (!reader_.isOpen())
        return false;
    // Bytes that waited on the port since the last pass would otherwise become samples of this
    // one.
    reader_.discardInput();
    return reader_.start([this](const char* data, int size) { take(data, size); });
}

void AxleSensor::stopSampling()
{
    reader_.stop();
}

void AxleSensor::take(const char* data, int size)
{
    for (int i = 0; i < size; ++i) {
        const char letter = data[i];
        if (letter != 'A' && letter != 'B' && letter != 'C')
            continue;
        int distance = 0;
        {
            std::lock_guard lock(mutex_);
            // Without a distance source every sample is stamped 0.
            distance = distance_ ? distance_() : 0;
            samples_.push_back({distance, letter});
        }
        qCDebug(lcAux) << "串口数据" << letter << distance;
        emit sampleTaken(distance, letter);
    }
}

std::vector<AxleSample> AxleSensor::samples() const
{
    std::lock_guard lock(mutex_);
    return samples_;
}

void AxleSensor::clearSamples()
{
    std::lock_guard lock(mutex_);
    samples_.clear();
}

std::vector<AxleSample> AxleSensor::finishLivePass(const QString& frontFile, bool* written)
{
    stopSampling();
    std::vector<AxleSample> taken;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock takes the samples and leaves the list empty in one step.
        taken.swap(samples_);
    }
    const bool ok = AppendAxleBlock(frontFile, taken);
    if (!ok)
        qCWarning(lcAux, "axle samples: cannot append them to %s", qPrintable(frontFile));
    if (written)
        *written = ok;
    return taken;
}

std::vector<AxleSample> AxleSensor::finishOfflinePass(const QString& frontFile)
{
    stopSampling();
    // An offline pass takes its samples from the file only, so anything sampled meanwhile is
    // thrown away.
    clearSamples();
    return ReadAxleBlock(frontFile);
}

} // namespace aux
