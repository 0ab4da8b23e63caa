#include "platform/replace_file.h"

#include "platform/bounded_file.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <algorithm>
#include <climits>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>
#include <unistd.h>

namespace corv {
namespace {

// What a temporary name holds after the saved file's own name: ".<name>.corv-save-<nonce>-<mark>".
constexpr std::string_view kMarkWord = ".corv-save-";
constexpr std::size_t kNonceHex = 16;
constexpr std::size_t kMarkHex = 32;

std::string Hex(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string RandomHex(std::size_t bytes)
{
    unsigned char buffer[32] {};
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::getrandom(buffer + got, bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < bytes) {
        // No random source: the time and the process still make a name no other save of this moment takes.
        static std::uint64_t counter = 0;
        const std::uint64_t v = (static_cast<std::uint64_t>(::getpid()) << 40) ^ ++counter ^
                                static_cast<std::uint64_t>(::time(nullptr)) << 20;
        for (std::size_t i = got; i < bytes; ++i)
            buffer[i] = static_cast<unsigned char>(v >> ((i % 8) * 8));
    }
    return Hex(buffer, bytes);
}

bool ReadKey(const std::filesystem::path& file, std::string& key)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    char text[64] {};
    ssize_t n = -1;
    // Only a key no other user could have read or written proves anything.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size == static_cast<off_t>(kMarkHex))
        n = ::read(fd, text, kMarkHex);
    ::close(fd);
    if (n != static_cast<ssize_t>(kMarkHex))
        return false;
    key.assign(text, kMarkHex);
    return true;
}

// This user's key for the marks of temporary names, made once and kept in the user's config folder. Where it
// cannot be kept, a key of this process's own: its temporary names are then still ones no user takes, but a
// later run cannot prove one a kill left to be this program's, and leaves it.
const std::string& MarkKey()
{
    static std::mutex mutex;
    static std::string key;
    std::lock_guard lock(mutex);
    if (!key.empty())
        return key;
    const std::filesystem::path file = save_detail::MarkKeyFile();
    if (ReadKey(file, key))
        return key;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::string made = RandomHex(kMarkHex / 2);
    // Made whole under no name and linked in: a key read at the same time by another program is never half one.
    const int fd = ::open(file.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const bool written = ::write(fd, made.data(), made.size()) == static_cast<ssize_t>(made.size()) &&
                             ::fsync(fd) == 0;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (written && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ::close(fd);
            key = made;
            return key;
        }
        ::close(fd);
        if (ReadKey(file, key))
            return key;
    }
    key = RandomHex(kMarkHex / 2);
    return key;
}

// A 128-bit mark of `nonce` under this user's key: two passes of a 64-bit FNV-1a over key, nonce and key.
std::string Mark(std::string_view nonce)
{
    const std::string& key = MarkKey();
    unsigned char out[16] {};
    for (int pass = 0; pass < 2; ++pass) {
        std::uint64_t h = pass == 0 ? 0xcbf29ce484222325ull : 0x84222325cbf29ce4ull;
        auto mix = [&h](std::string_view text) {
            for (unsigned char c : text) {
                h ^= c;
                h *= 0x100000001b3ull;
            }
        };
        mix(key);
        mix(nonce);
        mix(key);
        for (int i = 0; i < 8; ++i)
            out[pass * 8 + i] = static_cast<unsigned char>(h >> (i * 8));
    }
    return Hex(out, sizeof out);
}

// The start of a temporary name of a save of `leaf`. A long leaf is cut so that the whole name stays within
// what a folder entry may hold: the mark, not the leaf, proves the name to be a save's.
std::string MarkPrefix(const std::string& leaf)
{
    constexpr std::size_t kRoom = NAME_MAX - 1 - kMarkWord.size() - kNonceHex - 1 - kMarkHex;
    return "." + leaf.substr(0, std::min(leaf.size(), kRoom)) + std::string(kMarkWord);
}

std::string MarkedName(const std::string& leaf, const std::string& nonce)
{
    return MarkPrefix(leaf) + nonce + "-" + Mark(nonce);
}

// Whether `entry` is a temporary name a save of `leaf` made: the prefix, a nonce and the nonce's mark.
bool IsMarkedName(std::string_view entry, const std::string& leaf)
{
    const std::string prefix = MarkPrefix(leaf);
    if (entry.size() != prefix.size() + kNonceHex + 1 + kMarkHex || entry.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view nonce = entry.substr(prefix.size(), kNonceHex);
    if (entry[prefix.size() + kNonceHex] != '-')
        return false;
    return entry.substr(prefix.size() + kNonceHex + 1) == Mark(nonce);
}

// Removes what a killed save of `leaf` left in `folder`: a regular file of this user's under a marked name that
// no save holds any more. Any other file stays, whatever its name looks like.
void RemoveLeftovers(const std::filesystem::path& folder, const std::string& leaf)
{
    const std::string prefix = MarkPrefix(leaf);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix || !IsMarkedName(name, leaf))
            continue;
        const std::string path = (folder / std::string(name)).string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat named {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_ino == st.st_ino &&
            named.st_dev == st.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

Error Failed(const std::filesystem::path& file, const char* step, int err, bool existed)
{
    Error e = Error::FromErrno(std::string(step) + " " + file.string(), err);
    e.text = file.string() + " was not saved (" + step + ": " + std::strerror(err) + ")" +
             (existed ? "; the old file is kept as it was." : ".");
    return e;
}

int WriteAllRaw(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Gives the unnamed file `fd` the name `to`.
int LinkIn(int fd, const std::string& to)
{
    if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    // Linking by the descriptor alone needs a privilege; its entry in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

// Gives the new file `fd` the old file's owner and group where this process may. A user who may not give a
// file away keeps the group where it is one of the user's own; otherwise the new file is the saver's. (An owner
// this process's user namespace cannot name is one it may not give either.)
int KeepOwner(int fd, const struct stat& old)
{
    const auto mayNot = [](int err) { return err == EPERM || err == EINVAL; };
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return 0;
    if (!mayNot(errno))
        return errno;
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || mayNot(errno))
        return 0;
    return errno;
}

// Copies the old file's extended attributes (access lists among them) to the new file, each where this process
// may set it; one it may not is left off, as a new file made by the user would lack it.
void KeepAttributes(const std::filesystem::path& old, int fd)
{
    const ssize_t size = ::listxattr(old.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::listxattr(old.c_str(), names.data(), names.size());
    for (ssize_t at = 0; got > 0 && at < got; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        const ssize_t length = ::getxattr(old.c_str(), name, nullptr, 0);
        if (length < 0)
            continue;
        std::vector<char> value(static_cast<std::size_t>(length) + 1);
        const ssize_t read = ::getxattr(old.c_str(), name, value.data(), value.size());
        if (read >= 0)
            (void)::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(read), 0);
    }
}

// The refusal a save of `file` meets before anything is written, with `st` the target's state when it exists.
Status Refusal(const std::filesystem::path& file, const std::filesystem::path& target, struct stat& st, bool& existed)
{
    existed = ::stat(target.c_str(), &st) == 0;
    if (!existed && errno != ENOENT)
        return Failed(file, "stat", errno, false);
    if (existed && !S_ISREG(st.st_mode))
        return Error::Make(ErrorKind::Malformed, file.string() + " is " + FileKindName(st.st_mode) +
                                                     ", not a regular file; nothing was written to it.");
    if (existed && (st.st_mode & 0222) == 0)
        return Error::Make(ErrorKind::System,
                           file.string() + " was not saved (the file is read-only); the old file is kept as it was.",
                           EACCES);
    if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return Failed(file, "open", EACCES, true);
    return {};
}

Status Replace(const std::filesystem::path& file, const ContentWriter& write, unsigned newMode, bool unnamed)
{
    const std::filesystem::path target = SaveTarget(file);
    struct stat st {};
    bool existed = false;
    if (Status refused = Refusal(file, target, st, existed); !refused)
        return refused;

    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string leaf = target.filename().string();
    // A replaced file gets its mode below; a new one takes `newMode` as a direct creation would (umask, a
    // folder's default permissions).
    const mode_t createMode = existed ? 0600 : static_cast<mode_t>(newMode & 07777);
    int fd = -1;
    std::string named;
    if (unnamed) {
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Failed(file, "create", errno, existed);
    }
    if (fd < 0) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            named = (folder / MarkedName(leaf, RandomHex(kNonceHex / 2))).string();
            fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
            if (fd < 0 && errno != EEXIST)
                return Failed(file, "create", errno, existed);
        }
        if (fd < 0)
            return Failed(file, "create", EEXIST, existed);
    }
    // Held until the new file has taken the old one's place: a save running at the same time tells this file
    // from one a killed save left.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    auto fail = [&](Error e) {
        if (!named.empty())
            ::unlink(named.c_str());
        ::close(fd);
        return e;
    };
    if (existed) {
        if (const int err = KeepOwner(fd, st); err != 0)
            return fail(Failed(file, "owner", err, existed));
        KeepAttributes(target, fd);
        // After the owner: giving a file away clears its set-id bits.
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            return fail(Failed(file, "mode", errno, existed));
    }
    if (Status written = write(fd); !written)
        return fail(written.error());
    if (::fsync(fd) != 0)
        return fail(Failed(file, "write", errno, existed));
    if (named.empty()) {
        int err = EEXIST;
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            named = (folder / MarkedName(leaf, RandomHex(kNonceHex / 2))).string();
            err = LinkIn(fd, named);
        }
        if (err != 0) {
            named.clear();
            return fail(Failed(file, "replace", err, existed));
        }
    }
    if (::rename(named.c_str(), target.c_str()) != 0)
        return fail(Failed(file, "replace", errno, existed));
    ::close(fd);
    RemoveLeftovers(folder, leaf);
    return {};
}

}  // namespace

std::filesystem::path SaveTarget(const std::filesystem::path& file)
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

Status SaveRefusal(const std::filesystem::path& file)
{
    struct stat st {};
    bool existed = false;
    return Refusal(file, SaveTarget(file), st, existed);
}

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

std::string SaveFailureReason(const Error& error, const std::filesystem::path& file)
{
    const std::string& text = error.text;
    const std::string notSaved = file.string() + " was not saved (";
    if (text.rfind(notSaved, 0) == 0) {
        const std::size_t end = text.rfind(')');
        if (end != std::string::npos && end > notSaved.size())
            return text.substr(notSaved.size(), end - notSaved.size());
    }
    const std::string is = file.string() + " is ";
    if (text.rfind(is, 0) == 0) {
        const std::size_t end = text.find(';', is.size());
        return "it is " + text.substr(is.size(), end == std::string::npos ? std::string::npos : end - is.size());
    }
    return text;
}

Status WriteAllTo(int fd, std::string_view bytes, const std::filesystem::path& file)
{
    if (const int err = WriteAllRaw(fd, bytes); err != 0)
        return Error::FromErrno("write " + file.string(), err);
    return {};
}

Status ReplaceFileWith(const std::filesystem::path& file, const ContentWriter& write, unsigned newMode)
{
    return Replace(file, write, newMode, true);
}

Status ReplaceFileWhole(const std::filesystem::path& file, std::string_view bytes, unsigned newMode)
{
    const bool existed = ::access(SaveTarget(file).c_str(), F_OK) == 0;
    return Replace(
        file,
        [&](int fd) -> Status {
            if (const int err = WriteAllRaw(fd, bytes); err != 0)
                return Failed(file, "write", err, existed);
            return {};
        },
        newMode, true);
}

namespace save_detail {

Status ReplaceFileWithNamedTemporary(const std::filesystem::path& file, const ContentWriter& write, unsigned newMode)
{
    return Replace(file, write, newMode, false);
}

std::filesystem::path MarkKeyFile() { return XdgConfigHome() / "corvane" / "save-mark-key"; }

}  // namespace save_detail
}  // namespace corv
