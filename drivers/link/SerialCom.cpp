/*
 * Implements Connection over a serial device descriptor through the sys helpers. open() maps the
 * configured name to a device path, opens it exclusively, sets raw 8N1 at the baud rate and purges
 * pending bytes. Only after all of that succeeds is the descriptor kept, so isOpen() means the
 * port is fully set up. read() makes one non-blocking attempt. write() loops until every byte is
 * taken, the deadline passes or the port fails. A closed port yields -1 from both, and
 * waitReadable() sleeps instead.
 */
#include "drivers/link/SerialCom.h"

#include "config/SerialDevices.h"
#include "drivers/link/Log.h"
#include "sys/Clock.h"
#include "sys/Io.h"
#include "sys/Poll.h"
#include "sys/Sleep.h"
#include "sys/Tty.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace Leuze {

namespace {

// The one place where a configured port name becomes the device that is opened: settings name
// ports the old way ("COM1"), and the station's mapping turns them into devices; a path is kept.
std::string DevicePathForPort(const std::string& portName)
{
    return config::SerialDevicePath(QString::fromStdString(portName)).toStdString();
}

} // namespace

void SerialCom::setPortName(const char* name)
{
    // A null name keeps the previous one.
    if (name != nullptr)
        portName_ = name;
}

void SerialCom::open()
{
    // Releases any open descriptor before the new device is opened.
    close();
    const std::string path = DevicePathForPort(portName_);
    sys::UniqueFd fd = sys::OpenTtyExclusive(path.c_str());
    if (!fd.valid()) {
        qCWarning(lcLink, "cannot open serial port %s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    // On failure the local fd goes out of scope and port_ stays closed.
    if (!sys::ConfigureRaw8N1(fd.get(), baudRate_) || !sys::PurgeTty(fd.get())) {
        qCWarning(lcLink, "cannot set up serial port %s at %d baud: %s", path.c_str(), baudRate_,
                  std::strerror(errno));
        return;
    }
    port_ = std::move(fd);
}

void SerialCom::close()
{
    port_.reset();
}

int SerialCom::write(const char* data, int length)
{
    if (!isOpen())
        return -1;
    // The deadline is in seconds: Now() = 100.0 gives 101.0.
    const double deadline = sys::Now() + kWriteTimeoutMs / 1000.0;
    int written = 0;
    while (written < length) {
        const sys::IoResult r = sys::WriteSome(port_.get(), data + written, length - written);
        if (r.status == sys::IoStatus::Done) {
            // Partial writes add up, and the loop retries at once for the rest.
            written += r.count;
            continue;
        }
        if (r.status != sys::IoStatus::WouldBlock)
            return -1;
        // Rounding up means, for example, that 0.4 ms left becomes a 1 ms wait instead of 0.
        const int remainingMs = static_cast<int>(std::ceil((deadline - sys::Now()) * 1000.0));
        // When time runs out, the count written so far is returned, which may be 0.
        if (remainingMs <= 0)
            break;
        const sys::WaitResult wait = sys::WaitWritable(port_.get(), remainingMs);
        if (wait == sys::WaitResult::Failed)
            return -1;
        if (wait == sys::WaitResult::Timeout)
            break;
    }
    return written;
}

int SerialCom::read(char* buffer, int capacity)
{
    if (!isOpen())
        return -1;
    const sys::IoResult r = sys::ReadSome(port_.get(), buffer, capacity);
    switch (r.status) {
    case sys::IoStatus::Done:
        return r.count;
    case sys::IoStatus::WouldBlock:
        return 0;
    // Unlike in TcpSocket, the peer's close or a failure here leaves the descriptor open; only -1
    // reports it.
    case sys::IoStatus::Closed:
    case sys::IoStatus::Failed:
        break;
    }
    return -1;
}

bool SerialCom::waitReadable(int timeoutMs)
{
    if (!isOpen()) {
        // Sleeping keeps a caller's loop over a closed port from spinning.
        sys::SleepMs(timeoutMs);
        return false;
    }
    return sys::WaitReadable(port_.get(), timeoutMs) == sys::WaitResult::Ready;
}

} // namespace Leuze
