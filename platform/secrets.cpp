/*
 * Keeps secrets in an ini file that is checked before each use, and compares typed passwords. Get
 * and Set both go through CheckFile first, so a link, a foreign file or one whose mode cannot be
 * set is refused before its content is touched. Reading and writing the ini format is left to the
 * profile functions.
 */
#include "platform/secrets.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corv {

SecretStore SecretStore::ForProgram(std::string_view program)
{
    return SecretStore(ConfigDir(program) / "secrets.ini");
}

// Uses lstat, so a symbolic link is refused as not regular instead of being followed. A missing
// file is fine, which lets Set create it. A mode of 0644 is changed to 0600 here, even when the
// caller only wants to read.
Status SecretStore::CheckFile() const
{
    struct stat st {};
    if (::lstat(m_file.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        return Error::FromErrno("stat " + m_file.string(), errno);
    }
    if (!S_ISREG(st.st_mode))
        return Error::Make(ErrorKind::InvalidArgument, m_file.string() + " is not a plain file; secrets not used");
    if (st.st_uid != ::geteuid())
        return Error::Make(ErrorKind::InvalidArgument, m_file.string() + " belongs to another user; secrets not used");
    if ((st.st_mode & 07777) != 0600 && ::chmod(m_file.c_str(), 0600) != 0)
        return Error::FromErrno("chmod 0600 " + m_file.string(), errno);
    return {};
}

std::optional<std::string> SecretStore::Get(std::string_view section, std::string_view key) const
{
    // Every failure ends as nullopt, the same as a missing key; the caller asks CheckFile for the
    // reason.
    if (!CheckFile())
        return std::nullopt;
    auto profile = ProfileFile::Load(m_file);
    if (!profile)
        return std::nullopt;
    return profile->Get(section, key);
}

Status SecretStore::Set(std::string_view section, std::string_view key, std::string_view value)
{
    if (auto ok = CheckFile(); !ok)
        return ok;
    std::error_code ec;
    // Only a folder made here gets mode 0700; one already there keeps its mode.
    if (m_file.has_parent_path() && !std::filesystem::exists(m_file.parent_path(), ec)) {
        std::filesystem::create_directories(m_file.parent_path(), ec);
        if (ec)
            return Error::FromErrno("create " + m_file.parent_path().string(), ec.value());
        ::chmod(m_file.parent_path().c_str(), 0700);
    }
    // Create the file with its final mode first, so the secret is never in a file others may read;
    // the profile writer keeps the mode of the file it replaces.
    int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The descriptor only served to create the file. EEXIST is the normal case of a second save,
    // as CheckFile has already looked at that file.
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        return Error::FromErrno("create " + m_file.string(), errno);
    return WriteProfileString(m_file, section, key, value);
}

bool PasswordMatches(std::string_view entry, std::string_view expected)
{
    if (expected.empty())
        return false;
    // Every character is looked at whatever the first difference, so the time does not tell where it is.
    unsigned difference = entry.size() == expected.size() ? 0u : 1u;
    // The loop runs over the expected length, with 0 standing in for missing characters. "ab1"
    // against "AB1" leaves 0 and matches; "ab" starts at 1 and fails. Only the entry is
    // upper-cased, so an expected password holding a lower-case ASCII letter never matches.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        unsigned char typed = i < entry.size() ? static_cast<unsigned char>(entry[i]) : 0;
        if (typed >= 'a' && typed <= 'z')
            typed = static_cast<unsigned char>(typed - 'a' + 'A');
        difference |= typed ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

}  // namespace corv
