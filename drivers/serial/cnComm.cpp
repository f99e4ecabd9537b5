/*
 * Opens and drives a serial tty and parses port settings and port names. open checks the port
 * number, then openPort closes any earlier state, opens the device exclusively, records the
 * line-error count and may start the monitor thread. setupPort then configures the raw line and
 * setState applies the parsed format. ioMutex_ is held shared by read, write and waitReceive and
 * exclusively only while fd_ is replaced. The monitor and the I/O calls meet through noticeMutex_
 * and noticeChanged_. The monitor bumps notices_ when bytes are queued, and read bumps reads_ so
 * the monitor waits before reporting the same bytes again.
 */
#include "drivers/serial/cnComm.h"

#include "config/SerialDevices.h"
#include "drivers/serial/Log.h"
#include "sys/Clock.h"
#include "sys/Io.h"
#include "sys/Poll.h"
#include "sys/Sleep.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

namespace serial {

namespace {

std::string_view Trimmed(std::string_view text)
{
    // Only spaces and tabs are trimmed.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<int> WholeNumber(std::string_view text)
{
    // At most nine digits keeps the value within int; empty text, signs and any other character
    // give nothing.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<sys::TtyLine> ParsePortSetting(const char* setting)
{
    if (setting == nullptr)
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest(setting);
    for (;;) {
        const size_t comma = rest.find(',');
        // "9600,8,n,1" splits into four trimmed parts; "9600,8,n" gives three and is refused.
        parts.push_back(Trimmed(rest.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (parts.size() != 4)
        return std::nullopt;
    sys::TtyLine line;
    const std::optional<int> baud = WholeNumber(parts[0]);
    if (!baud)
        return std::nullopt;
    line.baudRate = *baud;
    std::vector<int> numbers;
    bool parity = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string_view p = parts[i];
        // Only the first single parity letter counts; a second letter falls through to WholeNumber
        // and fails the setting.
        if (p.size() == 1 && std::strchr("nNoOeEmMsS", p[0]) != nullptr && !parity) {
            // Setting bit 0x20 lowers an ASCII capital, so 'N' is stored as 'n'.
            line.parity = char(p[0] | 0x20);
            parity = true;
        } else if (const std::optional<int> n = WholeNumber(p)) {
            numbers.push_back(*n);
        } else {
            return std::nullopt;
        }
    }
    // The data bits come before the stop bits, whatever their place around the parity:
    // "9600,n,8,1" and "9600,8,1,n" give the same line.
    if (!parity || numbers.size() != 2)
        return std::nullopt;
    line.dataBits = numbers[0];
    line.stopBits = numbers[1];
    if (line.dataBits < 5 || line.dataBits > 8 || (line.stopBits != 1 && line.stopBits != 2))
        return std::nullopt;
    return line;
}

int PortNumberFromText(const std::string& text)
{
    std::string_view name = Trimmed(text);
    // Drops a Windows device prefix, so "\\.\COM7" reads as "COM7".
    if (name.starts_with("\\\\.\\"))
        name.remove_prefix(4);
    // Matches "com" in any letter case before the number.
    if (name.size() >= 3 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'm')
        name.remove_prefix(3);
    const std::optional<int> n = WholeNumber(name);
    // A number above kLastComPort gives 0, as does any text that is not a plain number.
    return n && *n <= config::kLastComPort ? *n : 0;
}

cnComm::cnComm(bool startMonitor) : startMonitor_(startMonitor) {}

cnComm::~cnComm()
{
    // Qualified so this class's close runs; a derived override is already gone during this
    // destructor.
    cnComm::close();
}

bool cnComm::open(int port, const char* setting)
{
    // Checked before anything is changed, so a refused number leaves the object as it was.
    if (port < 1 || port > config::kLastComPort)
        return false;
    const std::optional<sys::TtyLine> line = ParsePortSetting(setting);
    if (!line) {
        qCWarning(lcSerial, "port setting \"%s\" is not one a port can take", setting ? setting : "");
        return false;
    }
    // Set before openPort, which opens and logs these values.
    port_ = port;
    deviceName_ = config::SerialDevicePath(port).toStdString();
    if (!openPort())
        return false;
    // setupPort configures with the previous line_, then setState applies the parsed format;
    // either failure closes the port again.
    if (!setupPort() || !setState(line->baudRate, line->dataBits, line->parity, line->stopBits)) {
        close();
        return false;
    }
    return true;
}

bool cnComm::isOpen() const
{
    std::shared_lock io(ioMutex_);
    return fd_.valid();
}

bool cnComm::openPort()
{
    // Closing first ends any earlier monitor and descriptor, so a reopen never leaves an old
    // thread running.
    close();
    sys::UniqueFd fd = sys::OpenTtyExclusive(deviceName_.c_str());
    if (!fd.valid()) {
        qCWarning(lcSerial, "cannot open COM%d (%s): %s", port_, deviceName_.c_str(), std::strerror(errno));
        return false;
    }
    {
        std::lock_guard errors(errorMutex_);
        // Line errors from before this open are not reported later by takeLineError; an unknown
        // count starts at 0.
        errorsSeen_ = sys::LineErrorCount(fd.get()).value_or(0);
    }
    {
        std::unique_lock io(ioMutex_);
        fd_ = std::move(fd);
    }
    if (!startMonitor_)
        return true;
    // Without a valid stop event the monitor could never be woken, so the open fails instead.
    if (!stopEvent_.valid()) {
        qCWarning(lcSerial, "COM%d: no event for the monitor thread", port_);
        close();
        return false;
    }
    // Clears a signal from an earlier close that would otherwise end the new monitor at once.
    stopEvent_.Clear();
    monitorRun_ = true;
    try {
        monitorThread_ = std::thread([this] { monitor(); });
    } catch (const std::system_error& e) {
        qCWarning(lcSerial, "COM%d: cannot start the monitor thread: %s", port_, e.what());
        monitorRun_ = false;
        close();
        return false;
    }
    return true;
}

bool cnComm::setupPort()
{
    // Every open resets the queue sizes and the write time-out, so setBufferSizes must follow
    // open, as OdsReader does.
    inQueue_ = outQueue_ = kDefaultQueueSize;
    writeTimeoutMs_ = kDefaultWriteTimeoutMs;
    std::shared_lock io(ioMutex_);
    // Also purges bytes pending from before the open.
    if (!fd_.valid() || !sys::ConfigureRaw(fd_.get(), line_) || !sys::PurgeTty(fd_.get())) {
        qCWarning(lcSerial, "cannot set up COM%d (%s): %s", port_, deviceName_.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void cnComm::setBufferSizes(int in, int out)
{
    inQueue_ = in;
    outQueue_ = out;
}

bool cnComm::setState(int baudRate, int dataBits, char parity, int stopBits)
{
    const sys::TtyLine line{baudRate, dataBits, parity, stopBits};
    std::shared_lock io(ioMutex_);
    // On a closed port the format is only stored; on an open one a refused format leaves line_
    // unchanged.
    if (fd_.valid() && !sys::ConfigureRaw(fd_.get(), line)) {
        qCWarning(lcSerial, "COM%d cannot take %d,%d,%c,%d: %s", port_, baudRate, dataBits, parity, stopBits,
                  std::strerror(errno));
        return false;
    }
    line_ = line;
    return true;
}

void cnComm::close()
{
    // The monitor uses the raw descriptor number without a lock, so it must end before fd_ is
    // reset.
    stopMonitor();
    {
        std::unique_lock io(ioMutex_);
        fd_.reset();
    }
    // Wakes waitReceive callers, whose predicates see monitorRun_ false.
    noticeChanged_.notify_all();
}

void cnComm::stopMonitor()
{
    // Cleared before the signal, so both the loop and the wait predicates see the stop.
    monitorRun_ = false;
    if (!monitorThread_.joinable())
        return;
    stopEvent_.Signal();
    noticeChanged_.notify_all();
    // Joining from the monitor thread itself would wait forever.
    if (monitorThread_.get_id() == std::this_thread::get_id()) {
        monitorThread_.detach(); // closed from onReceive: the loop ends on its own
        return;
    }
    monitorThread_.join();
}

void cnComm::monitor()
{
    int fd = -1;
    {
        std::shared_lock io(ioMutex_);
        fd = fd_.get(); // stays open until this thread has ended
    }
    while (monitorRun_) {
        const sys::WakeableWait wait = sys::WaitReadableOrWoken(fd, stopEvent_, -1);
        if (wait == sys::WakeableWait::Woken)
            break;
        if (wait == sys::WakeableWait::Failed) {
            qCWarning(lcSerial, "COM%d: the monitor cannot wait on the port: %s", port_,
                      std::strerror(errno));
            break;
        }
        if (wait != sys::WakeableWait::Ready)
            continue;
        std::unique_lock lock(noticeMutex_);
        // The read count is taken before the queue is checked, so a read in between still ends the
        // wait below.
        const std::uint64_t readsBefore = reads_;
        lock.unlock();
        // With a threshold of 0 any queued byte gives a notice.
        if (sys::QueuedInput(fd) > receiveThreshold_)
            onReceive();
        // Readable without bytes is a hang-up or an error condition; either way wait until the
        // reader has taken something or the re-arm time has passed, so that neither spins.
        lock.lock();
        // Waits until a read has taken bytes, the monitor is stopped, or kMonitorRearmMs has
        // passed.
        noticeChanged_.wait_for(lock, std::chrono::milliseconds(kMonitorRearmMs),
                                [&] { return reads_ != readsBefore || !monitorRun_; });
    }
    // Waiters fall back to waiting on the device once the monitor is gone.
    monitorRun_ = false;
    noticeChanged_.notify_all();
}

void cnComm::onReceive()
{
    {
        std::lock_guard lock(noticeMutex_);
        ++notices_;
    }
    noticeChanged_.notify_all();
}

std::uint64_t cnComm::receiveNotices() const
{
    std::lock_guard lock(noticeMutex_);
    return notices_;
}

bool cnComm::takeLineError()
{
    // Runs with the caller's shared ioMutex_ held; errorMutex_ covers only errorsSeen_.
    const std::optional<long long> count = sys::LineErrorCount(fd_.get());
    std::lock_guard lock(errorMutex_);
    // Only a rise in the count counts, so each error is reported once.
    if (!count || *count <= errorsSeen_)
        return false;
    errorsSeen_ = *count;
    return true;
}

int cnComm::read(char* buffer, unsigned size, int timeoutMs)
{
    if (buffer == nullptr || size == 0)
        return 0;
    // The buffer is NUL-terminated even when nothing is read.
    buffer[0] = '\0';
    std::shared_lock io(ioMutex_);
    if (!fd_.valid())
        return 0;
    if (takeLineError()) {
        qCWarning(lcSerial, "COM%d: line error, the received bytes are discarded", port_);
        sys::PurgeTtyInput(fd_.get());
        return 0;
    }
    const int queued = sys::QueuedInput(fd_.get());
    // A size below 2 leaves no room for one byte plus the NUL.
    if (queued <= 0 || size < 2)
        return 0;
    // With 3000 bytes queued and size 1024, 1023 are read.
    const int wanted = int(std::min<unsigned>(unsigned(queued), size - 1));
    const sys::IoResult r = sys::ReadSome(fd_.get(), buffer, wanted);
    if (r.status != sys::IoStatus::Done)
        return 0;
    buffer[r.count] = '\0';
    {
        std::lock_guard lock(noticeMutex_);
        // Counted so the monitor stops waiting to re-arm.
        ++reads_;
    }
    noticeChanged_.notify_all();
    return r.count;
}

int cnComm::write(const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return 0;
    std::shared_lock io(ioMutex_);
    if (!fd_.valid())
        return 0;
    if (takeLineError()) {
        qCWarning(lcSerial, "COM%d: line error, the unsent bytes are discarded", port_);
        sys::PurgeTtyOutput(fd_.get());
    }
    // One deadline covers the whole write, not each chunk.
    const double deadline = sys::Now() + writeTimeoutMs_ / 1000.0;
    int written = 0;
    while (written < length) {
        const sys::IoResult r = sys::WriteSome(fd_.get(), data + written, length - written);
        if (r.status == sys::IoStatus::Done) {
            written += r.count;
            continue;
        }
        // Any failure other than a full queue ends the write with what was sent.
        if (r.status != sys::IoStatus::WouldBlock)
            break;
        // Rounded up, so a remainder under a millisecond still waits 1 ms.
        const int remainingMs = int(std::ceil((deadline - sys::Now()) * 1000.0));
        if (remainingMs <= 0 || sys::WaitWritable(fd_.get(), remainingMs) != sys::WaitResult::Ready)
            break;
    }
    return written;
}

bool cnComm::waitReceive(int timeoutMs)
{
    // A negative time-out counts as 0.
    timeoutMs = std::max(timeoutMs, 0);
    std::shared_lock io(ioMutex_);
    if (!fd_.valid()) {
        io.unlock();
        sys::SleepMs(timeoutMs);
        return false;
    }
    // Without the monitor it waits on the device directly.
    if (!monitorRun_) {
        const double start = sys::Now();
        if (sys::WaitReadable(fd_.get(), timeoutMs) == sys::WaitResult::Ready &&
            sys::QueuedInput(fd_.get()) > 0)
            return true;
        io.unlock();
        // A hang-up reads as ready without bytes: sleep out the rest instead of returning at once.
        sys::SleepMs(timeoutMs - int((sys::Now() - start) * 1000.0));
        return false;
    }
    std::unique_lock lock(noticeMutex_);
    // Taken under noticeMutex_ before the queue check, so a notice that arrives after the check
    // still ends the wait.
    const std::uint64_t seen = notices_;
    if (sys::QueuedInput(fd_.get()) > 0)
        return true;
    // Released before waiting, so close can take the exclusive lock meanwhile.
    io.unlock();
    noticeChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return notices_ != seen || !monitorRun_; });
    // True only for a new notice; a time-out or a stopped monitor gives false.
    return notices_ != seen;
}

} // namespace serial
