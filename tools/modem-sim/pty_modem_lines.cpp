/*
 * Keeps modem-line bits for pty slaves in one process-wide map, keyed by device number, so that
 * every descriptor and path of a pty meets the same entry. The program under test reaches the map
 * through the ioctl defined at the end, a test through the two functions that take a path. All of
 * them hold the same lock, and two masks split each entry so that neither end can change the lines
 * the other drives.
 */
#include "tools/modem-sim/pty_modem_lines.h"

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>

namespace corv::modemsim {

namespace {

// The slave sides of UNIX 98 ptys have the majors 136 to 143.
bool IsPtySlave(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

std::mutex& LinesLock()
{
    static std::mutex lock;
    return lock;
}

// Callers hold LinesLock() for as long as they use the map or a reference into it; operator[]
// starts a new pty at 0.
std::map<dev_t, int>& Lines()
{
    static std::map<dev_t, int> lines;
    return lines;
}

constexpr int kOwnLines = TIOCM_RTS | TIOCM_DTR;
constexpr int kFarLines = TIOCM_CTS | TIOCM_DSR | TIOCM_RI | TIOCM_CD;

bool DeviceOf(const std::string& path, dev_t* device)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || !IsPtySlave(st.st_rdev))
        return false;
    *device = st.st_rdev;
    return true;
}

}  // namespace

int PtyModemLines(const std::string& slavePath)
{
    dev_t device{};
    if (!DeviceOf(slavePath, &device))
        return -1;
    std::lock_guard lock(LinesLock());
    return Lines()[device];
}

void SetPtyFarLines(const std::string& slavePath, int bits)
{
    dev_t device{};
    if (!DeviceOf(slavePath, &device))
        return;
    std::lock_guard lock(LinesLock());
    int& lines = Lines()[device];
    // Each end keeps its own bits: with RTS and DTR set, far bits of CTS and DTR give RTS, DTR and
    // CTS, the far DTR being masked away.
    lines = (lines & kOwnLines) | (bits & kFarLines);
}

}  // namespace corv::modemsim

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    using Real = int (*)(int, unsigned long, ...);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);

    if (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && corv::modemsim::IsPtySlave(st.st_rdev)) {
            auto* bits = static_cast<int*>(argument);
            if (!bits) {
                errno = EFAULT;
                return -1;
            }
            std::lock_guard lock(corv::modemsim::LinesLock());
            int& lines = corv::modemsim::Lines()[st.st_rdev];
            const int own = *bits & corv::modemsim::kOwnLines;
            switch (request) {
            case TIOCMGET: *bits = lines; break;
            case TIOCMSET: lines = (lines & corv::modemsim::kFarLines) | own; break;
            case TIOCMBIS: lines |= own; break;
            // Only TIOCMBIC is left here, as the condition above lets four requests in.
            default: lines &= ~own; break;
            }
            return 0;
        }
    }
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, request, argument);
}
