#include "platform/replace_file.h"

#include "platform/bounded_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corv {
namespace {

// The file a symbolic link names, also when that file does not exist yet (a link to a file still to be
// made is kept, and the file is made where it points).
std::filesystem::path LinkTarget(const std::filesystem::path& file)
{
    std::filesystem::path target = file;
    std::error_code ec;
    for (int depth = 0; depth < 40 && std::filesystem::is_symlink(target, ec); ++depth) {
        std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

Error Failed(const std::filesystem::path& file, const char* step, int err, bool existed)
{
    Error e = Error::FromErrno(std::string(step) + " " + file.string(), err);
    e.text = file.string() + " was not saved (" + step + ": " + std::strerror(err) + ")" +
             (existed ? "; the old file is kept as it was." : ".");
    return e;
}

}  // namespace

mode_t CurrentUmask()
{
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

Status ReplaceFileWhole(const std::filesystem::path& file, std::string_view bytes, unsigned newMode)
{
    const std::filesystem::path target = LinkTarget(file);
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        return Error::Make(ErrorKind::Malformed, file.string() + " is " + FileKindName(st.st_mode) +
                                                     ", not a regular file; nothing was written to it.");
    if (!existed && errno != ENOENT)
        return Failed(file, "stat", errno, false);

    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Failed(file, "create", errno, existed);
    auto fail = [&](const char* step, int err) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Failed(file, step, err, existed);
    };
    if (existed) {
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            return fail("mode", errno);
    } else {
        const mode_t mask = CurrentUmask();
        if (::fchmod(fd, static_cast<mode_t>(newMode) & ~mask & 07777) != 0)
            return fail("mode", errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("write", n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail("write", errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return Failed(file, "write", err, existed);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return Failed(file, "replace", err, existed);
    }
    return {};
}

}  // namespace corv
