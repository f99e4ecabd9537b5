#pragma once

#include "drivers/link/Connection.h"
#include "sys/Fd.h"

#include <string>

namespace Leuze {

// Serial link to a scanner: 8N1, raw bytes, no flow control. Reads return at once with what has
// arrived; a write waits at most kWriteTimeoutMs for the port to take the bytes.
class SerialCom : public Connection
{
public:
    static constexpr int kDefaultBaudRate = 115200;
    static constexpr int kWriteTimeoutMs = 1000;

    SerialCom() = default;
    ~SerialCom() override = default;

    // The port's name as configured ("/dev/ttyS0"); a null name is ignored.
    void setPortName(const char* name);
    const std::string& portName() const { return portName_; }
    void setBaudRate(int baudRate) { baudRate_ = baudRate; }

    // Opens the device exclusively and sets it up; on any failure the port stays closed.
    void open() override;
    bool isOpen() const override { return port_.valid(); }
    void close() override;
    // Bytes taken by the port within the time-out (0 if none), -1 if closed or failed.
    int write(const char* data, int length) override;
    // Bytes waiting (0 if none), -1 if closed or failed.
    int read(char* buffer, int capacity) override;
    bool waitReadable(int timeoutMs) override;

private:
    sys::UniqueFd port_;
    std::string portName_;
    int baudRate_ = kDefaultBaudRate;
};

} // namespace Leuze
