#include "drivers/serial/OdsReader.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/serial/Log.h"
#include "sys/Clock.h"
#include "sys/Thread.h"

#include <string_view>
#include <system_error>
#include <vector>

namespace serial {

namespace keys = config::keys::ods;

OdsReader::~OdsReader()
{
    stop();
}

bool OdsReader::start()
{
    stop();
    std::lock_guard lock(controlMutex_);
    const int port = PortNumberFromText(config::SettingText(keys::ComPort).toStdString());
    port_ = std::make_unique<cnComm>(true);
    if (!port_->open(port, kPortSetting))
        return false;
    port_->setBufferSizes(kInQueue, kOutQueue);
    const int baud = config::SettingText(keys::Baudrate).trimmed().toInt();
    if (!port_->setState(baud, 8, 'n', 1))
        qCWarning(lcSerial, "distance sensor: baud rate %d refused, staying at %d", baud,
                  port_->state().baudRate);

    open_ = true;
    readings_ = 0;
    running_ = true;
    try {
        thread_ = std::thread(&OdsReader::readLoop, this, port_.get());
    } catch (const std::system_error& e) {
        qCWarning(lcSerial, "distance sensor: cannot start the reader thread: %s", e.what());
        running_ = false;
        open_ = false;
        port_->close();
        return false;
    }
    return true;
}

void OdsReader::stop()
{
    running_ = false;
    open_ = false;
    std::lock_guard lock(controlMutex_);
    if (thread_.joinable())
        thread_.join();
    if (port_)
        port_->close();
}

std::optional<int> OdsReader::reading() const
{
    if (!open_)
        return std::nullopt;
    return distance_.load();
}

void OdsReader::readLoop(cnComm* port)
{
    // The distance feeds both side scanners: on machines with room for it, a processor of its own.
    const int processors = sys::ProcessorCount();
    if (processors == 8 || processors == 4)
        sys::PinCurrentThread(processors - 1);
    std::vector<char> buffer(kReadBufferSize);
    OdsReadings readings;
    const double clockStart = sys::Now();
    while (running_) {
        port->waitReceive(kReadWaitMs);
        const int n = port->read(buffer.data(), unsigned(buffer.size()), kReadWaitMs);
        if (n <= 0)
            continue;
        if (!readings.Take(std::string_view(buffer.data(), size_t(n)), sys::Now() - clockStart))
            continue;
        distance_ = readings.distance();
        speed_ = readings.speed();
        readings_ = readings.readings();
    }
}

} // namespace serial
