#include "platform/bounded_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corv {

const char* FileKindName(unsigned mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

namespace {

// Nothing wrong with a file of this kind and size, or the reason it is refused.
Status Judge(const std::filesystem::path& file, const struct stat& st, std::size_t maxBytes, const char* outcome)
{
    if (!S_ISREG(st.st_mode))
        return Error::Make(ErrorKind::Malformed,
                           file.string() + " is " + FileKindName(st.st_mode) + ", not a regular file; " + outcome);
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        return Error::Make(ErrorKind::Malformed, file.string() + " holds " + std::to_string(st.st_size) +
                                                     " bytes, more than the " + std::to_string(maxBytes) +
                                                     " a file of its kind may hold; " + outcome);
    return {};
}

// Opens the file for reading without waiting and gives its descriptor once Judge took what it is.
// O_NONBLOCK: opening a FIFO without a writer would wait for one; O_NOCTTY: a terminal named here must
// not become the program's controlling terminal.
Result<int> OpenJudged(const std::filesystem::path& file, std::size_t maxBytes, struct stat& st)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        Error e = Error::FromErrno("open " + file.string(), err);
        if (err == ENOENT)
            e.kind = ErrorKind::NotFound;
        return e;
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Error::FromErrno("stat " + file.string(), err);
    }
    if (auto ok = Judge(file, st, maxBytes, "it was not read"); !ok) {
        ::close(fd);
        return ok.error();
    }
    return fd;
}

}  // namespace

Result<std::string> ReadBoundedFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    struct stat st {};
    auto opened = OpenJudged(file, maxBytes, st);
    if (!opened)
        return opened.error();
    const int fd = *opened;
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return Error::FromErrno("read " + file.string(), err);
        }
        if (n == 0)
            break;
        // A file that grows while it is read stops at the bound all the same.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            return Error::Make(ErrorKind::Malformed, file.string() + " grew past the " + std::to_string(maxBytes) +
                                                         " bytes a file of its kind may hold; it was not read");
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

Result<std::FILE*> OpenRegularFileForReading(const std::filesystem::path& file)
{
    struct stat st {};
    auto opened = OpenJudged(file, static_cast<std::size_t>(-1), st);
    if (!opened)
        return opened.error();
    const int fd = *opened;
    // A regular file never blocks; reads go on in the ordinary mode.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int err = errno;
        ::close(fd);
        return Error::FromErrno("open " + file.string(), err);
    }
    return stream;
}

Result<std::FILE*> CreateRegularFileForWriting(const std::filesystem::path& file)
{
    // Judged before it is emptied: a device or a FIFO named here keeps what it is and what it holds.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        if (auto ok = Judge(file, st, static_cast<std::size_t>(-1), "it is left as it is"); !ok)
            return ok.error();
    }
    // O_NONBLOCK all the same: whatever took the file's place since it was looked at does not hold the open.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error::FromErrno("open " + file.string(), errno);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Error::FromErrno("stat " + file.string(), err);
    }
    if (auto ok = Judge(file, st, static_cast<std::size_t>(-1), "it is left as it is"); !ok) {
        ::close(fd);
        return ok.error();
    }
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        return Error::FromErrno("empty " + file.string(), err);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        const int err = errno;
        ::close(fd);
        return Error::FromErrno("open " + file.string(), err);
    }
    return stream;
}

Result<int> OpenRegularFileForAppending(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error::FromErrno("open " + file.string(), errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Error::FromErrno("stat " + file.string(), err);
    }
    if (auto ok = Judge(file, st, static_cast<std::size_t>(-1), "nothing was written to it"); !ok) {
        ::close(fd);
        return ok.error();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Status CheckRegularFile(const std::filesystem::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        const int err = errno;
        Error e = Error::FromErrno("stat " + file.string(), err);
        if (err == ENOENT)
            e.kind = ErrorKind::NotFound;
        return e;
    }
    return Judge(file, st, static_cast<std::size_t>(-1), "it was not read");
}

Status CheckReplaceable(const std::filesystem::path& file, std::size_t maxBytes, const char* outcome)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return {};
        return Error::FromErrno("stat " + file.string(), err);
    }
    return Judge(file, st, maxBytes, outcome);
}

}  // namespace corv
