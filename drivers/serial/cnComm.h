#pragma once

#include "sys/Fd.h"
#include "sys/Tty.h"
#include "sys/Wake.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

namespace serial {

// The parts of a port setting "9600,8,n,1": baud rate, data bits, parity (n, o, e, m, s) and stop
// bits, the three after the baud rate in any order (letters are the parity; of the numbers the first
// is the data bits and the second the stop bits). Nothing for a setting the ports cannot take.
std::optional<sys::TtyLine> ParsePortSetting(const char* setting);

// A port number as configured: "7", "COM7" or "\\.\COM7" give 7; anything else gives 0, which no
// port accepts.
int PortNumberFromText(const std::string& text);

// The station's serial port: a tty opened exclusively, raw bytes in the format of a setting string,
// reads that never wait for data to arrive and a monitor thread that notices arriving bytes.
//
// Port numbers are those of the configuration (1 ... 1024, "COM7" is 7); the device behind a number
// comes from config::SerialDevicePath ([SerialDevices] COM7 = /dev/ttyUSB0, else /dev/ttyS6).
//
// Threads: open/close and the setters belong to the owner's thread. read, write and waitReceive may
// run on other threads at the same time (one reader, any writers) and are safe against a concurrent
// close, after which they report nothing. The monitor thread only looks at the input queue and calls
// onReceive.
class cnComm
{
public:
    static constexpr int kDefaultQueueSize = 4096;
    static constexpr int kDefaultWriteTimeoutMs = 2000;
    // While nobody takes the bytes that arrived, the monitor looks again after this long instead of
    // reporting the same bytes over and over.
    static constexpr int kMonitorRearmMs = 20;

    explicit cnComm(bool startMonitor = true);
    virtual ~cnComm();
    cnComm(const cnComm&) = delete;
    cnComm& operator=(const cnComm&) = delete;

    // Port 1 ... 1024 only (anything else fails before the device is touched); opens the device,
    // sets it up and applies the setting. True only when every step succeeded; otherwise the port
    // is closed.
    bool open(int port, const char* setting);
    bool isOpen() const;
    virtual void close();

    // The driver queue sizes asked for. Linux ttys keep queues of their own size, so the values are
    // only kept (and reported by queueSizes()).
    void setBufferSizes(int in, int out);
    std::pair<int, int> queueSizes() const { return {inQueue_, outQueue_}; }
    // Changes the line format; applied at once when the port is open. False when the port cannot
    // take it (the previous format stays).
    bool setState(int baudRate, int dataBits, char parity, int stopBits);
    sys::TtyLine state() const { return line_; }
    void setWriteTimeoutMs(int milliseconds) { writeTimeoutMs_ = milliseconds; }

    // What has arrived, at most size - 1 bytes, NUL-terminated; 0 when nothing is queued, the port is
    // closed or a line error was reported (the pending input is then discarded). Never waits for
    // data; timeoutMs is the longest a started transfer may take.
    int read(char* buffer, unsigned size, int timeoutMs);
    // Bytes the port took within the write time-out. A pending line error first discards what
    // waits in the output queue.
    int write(const char* data, int length);
    // Sleeps until bytes are queued (true) or timeoutMs has passed (false). With the monitor
    // running it waits for the monitor's notice, otherwise on the device itself. A closed port
    // sleeps the whole time-out, so that a loop over it waits instead of spinning.
    bool waitReceive(int timeoutMs);

    int portNumber() const { return port_; }
    // The device opened for the port number.
    const std::string& deviceName() const { return deviceName_; }
    bool monitorRunning() const { return monitorRun_; }
    // Notices the monitor has given since the port was opened.
    std::uint64_t receiveNotices() const;

protected:
    // Called by the monitor thread when more bytes than the notice threshold (0) are queued.
    virtual void onReceive();
    virtual bool openPort();
    virtual bool setupPort();

private:
    void monitor();
    void stopMonitor();
    bool takeLineError();

    // Guards fd_ against close while another thread uses it: I/O takes it shared, open and close
    // exclusively.
    mutable std::shared_mutex ioMutex_;
    sys::UniqueFd fd_;
    int port_ = 0;
    std::string deviceName_;
    sys::TtyLine line_;
    int inQueue_ = kDefaultQueueSize;
    int outQueue_ = kDefaultQueueSize;
    std::atomic<int> writeTimeoutMs_{kDefaultWriteTimeoutMs};
    std::mutex errorMutex_; // guards errorsSeen_
    long long errorsSeen_ = 0;

    const bool startMonitor_;
    std::thread monitorThread_;
    std::atomic<bool> monitorRun_{false};
    sys::WakeEvent stopEvent_;
    int receiveThreshold_ = 0;

    // The monitor's notices and the reads that took bytes; both guarded by noticeMutex_.
    mutable std::mutex noticeMutex_;
    std::condition_variable noticeChanged_;
    std::uint64_t notices_ = 0;
    std::uint64_t reads_ = 0;
};

} // namespace serial
