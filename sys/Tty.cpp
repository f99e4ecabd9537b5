/*
 * Opens serial devices exclusively and sets them to raw mode with a chosen speed and frame. It
 * also flushes and inspects their queues, reads their line-error counters, and creates raw
 * pseudo-terminal pairs. ConfigureRaw() checks the whole frame before touching the device, then
 * starts from the device's current settings made raw by MakeRaw(). Descriptors open non-blocking
 * and close-on-exec, so reads return at once even when nothing has arrived.
 */
#include "sys/Tty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <utility>

namespace sys {

namespace {

bool BaudConstant(int baudRate, speed_t& speed)
{
    struct Entry
    {
        int rate;
        speed_t constant;
    };
    // Only these rates are accepted; any other, for example 14400, makes ConfigureRaw() fail with
    // EINVAL.
    static constexpr Entry kRates[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {500000, B500000}, {921600, B921600},
    };
    for (const Entry& e : kRates) {
        if (e.rate == baudRate) {
            speed = e.constant;
            return true;
        }
    }
    return false;
}

void MakeRaw(termios& t)
{
    ::cfmakeraw(&t);
    // The base is 8 data bits, no parity, one stop bit and no hardware or software flow control;
    // CLOCAL ignores the modem lines and CREAD enables the receiver.
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN and VTIME of 0 make read() return at once with whatever has arrived, possibly nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

} // namespace

UniqueFd OpenTtyExclusive(const char* path)
{
    if (path == nullptr)
        return UniqueFd();
    // O_NOCTTY keeps the device from becoming the process's controlling terminal.
    UniqueFd fd(::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return fd;
    // flock() excludes other processes that also lock the device, and TIOCEXCL refuses further
    // opens of the tty. Both must succeed, otherwise the descriptor is closed with errno kept.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd.get(), TIOCEXCL) != 0) {
        const int error = errno;
        fd.reset();
        errno = error;
    }
    return fd;
}

bool ConfigureRaw8N1(int fd, int baudRate)
{
    // 8 data bits, no parity and one stop bit.
    return ConfigureRaw(fd, TtyLine{baudRate, 8, 'n', 1});
}

bool ConfigureRaw(int fd, const TtyLine& line)
{
    speed_t speed{};
    tcflag_t size = 0;
    switch (line.dataBits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        errno = EINVAL;
        return false;
    }
    tcflag_t parity = 0;
    switch (line.parity) {
    case 'n':
        break;
    case 'o':
        parity = PARENB | PARODD;
        break;
    case 'e':
        parity = PARENB;
        break;
    case 'm':
        parity = PARENB | PARODD | CMSPAR;
        break;
    case 's':
        parity = PARENB | CMSPAR;
        break;
    default:
        errno = EINVAL;
        return false;
    }
    // Every check runs before tcgetattr(), so an invalid frame leaves the device untouched.
    if (!BaudConstant(line.baudRate, speed) || (line.stopBits != 1 && line.stopBits != 2)) {
        errno = EINVAL;
        return false;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    MakeRaw(t);
    // MakeRaw() set CS8 with no parity, so CSIZE and CMSPAR are cleared before the chosen values
    // go in: 7 data bits, even parity and 2 stop bits give CS7|PARENB|CSTOPB.
    t.c_cflag &= ~(CSIZE | CMSPAR);
    t.c_cflag |= size | parity | (line.stopBits == 2 ? CSTOPB : 0);
    return ::cfsetispeed(&t, speed) == 0 && ::cfsetospeed(&t, speed) == 0 &&
           ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool PurgeTty(int fd)
{
    return ::tcflush(fd, TCIOFLUSH) == 0;
}

bool PurgeTtyInput(int fd)
{
    return ::tcflush(fd, TCIFLUSH) == 0;
}

bool PurgeTtyOutput(int fd)
{
    return ::tcflush(fd, TCOFLUSH) == 0;
}

int QueuedInput(int fd)
{
    int count = 0;
    // FIONREAD gives the bytes received but not yet read, and -1 means the query failed.
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

std::optional<long long> LineErrorCount(int fd)
{
    serial_icounter_struct counters{};
    if (::ioctl(fd, TIOCGICOUNT, &counters) != 0)
        return std::nullopt;
    // Sums the framing, overrun, parity, break and buffer-overrun counters; these only grow, so
    // the difference between two readings gives the errors in between.
    return (long long)counters.frame + counters.overrun + counters.parity + counters.brk +
           counters.buf_overrun;
}

bool OpenPty(PtyPair& pair)
{
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    // grantpt() and unlockpt() must succeed before the slave can be opened; on any failure the
    // UniqueFd closes the master.
    if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return false;
    char name[128];
    // ptsname_r() writes the slave's path into name without using shared static storage.
    if (::ptsname_r(master.get(), name, sizeof name) != 0)
        return false;
    UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios t{};
    if (!slave.valid() || ::tcgetattr(slave.get(), &t) != 0)
        return false;
    // The slave is made raw so bytes pass through unchanged, as on a serial line set up by
    // ConfigureRaw().
    MakeRaw(t);
    if (::tcsetattr(slave.get(), TCSANOW, &t) != 0)
        return false;
    // pair is filled only after every step has succeeded.
    pair.master = std::move(master);
    pair.slave = std::move(slave);
    pair.slavePath = name;
    return true;
}

} // namespace sys
