/*
 * Owns one serial port and at most one reader thread that waits on it and hands each read to a
 * sink. open() and close() replace or drop the port, start() and stop() run and join the thread,
 * and close() stops the thread before the port goes.
 */
#include "devices/aux/SerialReader.h"

#include "devices/aux/Log.h"

#include <system_error>
#include <vector>

namespace aux {

SerialReader::~SerialReader()
{
    close();
}

bool SerialReader::open(int port, int baudRate)
{
    close();
    // The reader thread itself sleeps on the port: no monitor thread between the device and the reader,
    // so that a byte is taken (and stamped) as soon as it arrives.
    auto comm = std::make_unique<serial::cnComm>(false);
    const QByteArray setting = QByteArray::number(baudRate) + ",8,n,1";
    if (!comm->open(port, setting.constData())) {
        qCWarning(lcAux, "COM%d cannot be opened at %d baud; the device stays silent", port, baudRate);
        return false;
    }
    port_ = std::move(comm);
    return true;
}

bool SerialReader::isOpen() const
{
    return port_ && port_->isOpen();
}

void SerialReader::close()
{
    stop();
    port_.reset();
}

int SerialReader::discardInput()
{
    if (!isOpen())
        return 0;
    char buffer[512];
    int total = 0;
    // Keeps reading with the short timeout until a read brings no bytes.
    for (int n; (n = port_->read(buffer, sizeof buffer, kWaitMs)) > 0;)
        total += n;
    return total;
}

bool SerialReader::start(Sink sink)
{
    // Stopping first keeps a single reader thread on the port.
    stop();
    if (!isOpen())
        return false;
    // Set before the thread starts, or its loop would see false and end at once.
    running_ = true;
    try {
        thread_ = std::thread(&SerialReader::readLoop, this, std::move(sink));
    } catch (const std::system_error& e) {
        qCWarning(lcAux, "COM%d: cannot start the reader thread: %s", port_->portNumber(), e.what());
        running_ = false;
        return false;
    }
    return true;
}

void SerialReader::stop()
{
    running_ = false;
    // The loop checks running_ on every pass, so the join waits at most for the pass in progress.
    if (thread_.joinable())
        thread_.join();
}

void SerialReader::readLoop(Sink sink)
{
    // A raw pointer is enough here, because close() resets port_ only after stop() has joined this
    // thread.
    serial::cnComm* port = port_.get();
    std::vector<char> buffer(kBufferSize);
    while (running_) {
        port->waitReceive(kWaitMs);
        const int n = port->read(buffer.data(), unsigned(buffer.size()), kWaitMs);
        // Checked again so that bytes read after stop() was asked for are not passed on.
        if (n > 0 && running_)
            sink(buffer.data(), n);
    }
}

} // namespace aux
