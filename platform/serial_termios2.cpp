// Arbitrary baud rates through the kernel's termios2 (TCGETS2/TCSETS2 with BOTHER).
// This file exists on its own because <asm/termbits.h> defines its own struct termios, which clashes
// with glibc's <termios.h> used everywhere else in the serial code.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <string>

#include "platform/result.h"

namespace corv::detail {

Status SetCustomBaud(int fd, int baud, const std::string& path)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return Error::FromErrno("read settings of " + path, errno);
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return Error::FromErrno("set " + std::to_string(baud) + " baud on " + path, errno);
    return {};
}

Result<int> ReadBaud(int fd, const std::string& path)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return Error::FromErrno("read settings of " + path, errno);
    return static_cast<int>(tio.c_ospeed);
}

}  // namespace corv::detail
