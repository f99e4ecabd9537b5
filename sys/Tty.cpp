#include "sys/Tty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

} // namespace

UniqueFd OpenTtyExclusive(const char* path)
{
    if (path == nullptr)
        return UniqueFd();
    UniqueFd fd(::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return fd;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd.get(), TIOCEXCL) != 0) {
        const int error = errno;
        fd.reset();
        errno = error;
    }
    return fd;
}

bool ConfigureRaw8N1(int fd, int baudRate)
{
    speed_t speed{};
    if (!BaudConstant(baudRate, speed)) {
        errno = EINVAL;
        return false;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    MakeRaw(t);
    return ::cfsetispeed(&t, speed) == 0 && ::cfsetospeed(&t, speed) == 0 &&
           ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool PurgeTty(int fd)
{
    return ::tcflush(fd, TCIOFLUSH) == 0;
}

bool OpenPty(PtyPair& pair)
{
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return false;
    char name[128];
    if (::ptsname_r(master.get(), name, sizeof name) != 0)
        return false;
    UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios t{};
    if (!slave.valid() || ::tcgetattr(slave.get(), &t) != 0)
        return false;
    MakeRaw(t);
    if (::tcsetattr(slave.get(), TCSANOW, &t) != 0)
        return false;
    pair.master = std::move(master);
    pair.slave = std::move(slave);
    pair.slavePath = name;
    return true;
}

} // namespace sys
