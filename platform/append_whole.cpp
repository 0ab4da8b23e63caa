/*
 * Loops over write() until all bytes are out or an error stops it, then compares the descriptor's
 * offset with the file's size to decide whether a partial piece can be cut off.
 */
#include "platform/append_whole.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corv {

int AppendWhole(int fd, std::string_view bytes)
{
    if (fd < 0)
        return EBADF;
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A write that returns 0 reports no errno, so it ends as EIO instead of looping
            // forever.
            error = n < 0 && errno != 0 ? errno : EIO;
            break;
        }
    }
    if (error == 0)
        return 0;
    // The descriptor appends, so after a short write its offset is the file's end only while nobody else wrote
    // behind these bytes.
    struct stat st {};
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (written > 0 && end >= static_cast<off_t>(written) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == end) {
        // With 100 bytes in the file and 10 of 30 written, end is 110 and the cut goes back to
        // 100.
        const off_t before = end - static_cast<off_t>(written);
        if (::ftruncate(fd, before) == 0)
            ::lseek(fd, before, SEEK_SET);
    }
    return error;
}

int AppendWhole(std::FILE* log, std::string_view bytes)
{
    if (!log)
        return EBADF;
    // Flushed first, or text still buffered would land behind these bytes.
    std::fflush(log);
    return AppendWhole(::fileno(log), bytes);
}

}  // namespace corv
