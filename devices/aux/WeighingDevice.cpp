/*
 * Reads weights off a serial port. The reader thread passes each read to take(), whose framer
 * yields complete telegrams, and apply() decides from the two switches whether reading runs.
 */
#include "devices/aux/WeighingDevice.h"

#include "config/IniSettings.h"
#include "config/Keys.h"

namespace aux {

WeighingDevice::WeighingDevice(QObject* parent) : QObject(parent) {}

WeighingDevice::~WeighingDevice()
{
    close();
}

bool WeighingDevice::apply(bool measureWeight, bool automaticReading)
{
    // Either switch off stops reading but keeps the port open for the next apply().
    if (!measureWeight || !automaticReading) {
        stop();
        return false;
    }
    if (!isOpen() && !open(config::SettingInt(config::keys::user::WeightComPort),
                           config::SettingInt(config::keys::user::WeightBaud)))
        return false;
    // When it is already reading there is no restart, and the framer keeps its bytes.
    return reading() || start();
}

bool WeighingDevice::open(int port, int baudRate)
{
    lastWeight_ = -1;
    return reader_.open(port, baudRate);
}

bool WeighingDevice::start()
{
    // A fresh framer, so bytes from an earlier run cannot join a new telegram.
    framer_ = WeightFramer();
    return reader_.start([this](const char* data, int size) { take(data, size); });
}

void WeighingDevice::stop()
{
    reader_.stop();
}

void WeighingDevice::close()
{
    reader_.close();
}

std::optional<int> WeighingDevice::lastWeight() const
{
    const int w = lastWeight_;
    // -1 is the "none yet" value that open() sets.
    return w < 0 ? std::nullopt : std::optional<int>(w);
}

void WeighingDevice::take(const char* data, int size)
{
    const std::optional<int> weight = framer_.Take(QByteArrayView(data, size));
    if (!weight)
        return;
    lastWeight_ = *weight;
    telegrams_ = framer_.telegrams();
    emit weightRead(*weight);
}

} // namespace aux
