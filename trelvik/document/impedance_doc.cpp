#include "trelvik/document/impedance_doc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/bounded_file.h"
#include "platform/replace_file.h"
#include "trelvik/document/zo_archive.h"

namespace trelvik {
namespace {

int Element(int field, int structure)
{
    if (field < 0 || field >= CImpedanceCalculatorDoc::kFieldCount || structure < 0 ||
        structure >= CImpedanceCalculatorDoc::kStructureCount)
        return -1;
    return field * CImpedanceCalculatorDoc::kStructureCount + structure;
}

corv::Error Malformed(ZoLoadError code, const char* text)
{
    return corv::Error::Make(corv::ErrorKind::Malformed, text, code);
}

}  // namespace

std::string CImpedanceCalculatorDoc::GetField(int field, int structure) const
{
    const int e = Element(field, structure);
    return e < 0 ? std::string() : m_strField[static_cast<std::size_t>(e)];
}

void CImpedanceCalculatorDoc::SetField(int field, int structure, std::string_view text)
{
    const int e = Element(field, structure);
    if (e < 0) return;
    std::string& stored = m_strField[static_cast<std::size_t>(e)];
    if (stored == text) return;
    stored.assign(text);
    SetModifiedFlag(true);
}

bool CImpedanceCalculatorDoc::OnNewDocument()
{
    for (auto& s : m_strField) s.clear();
    m_bModified = false;
    return true;
}

corv::Result<std::vector<std::uint8_t>> CImpedanceCalculatorDoc::Store(std::int32_t currentStructure) const
{
    ZoWriter w;
    w.U32(kVersion);
    w.U32(static_cast<std::uint32_t>(currentStructure));
    for (const auto& s : m_strField) {
        if (auto st = w.String(s); !st) return st.error();
    }
    return w.Bytes();
}

corv::Result<std::int32_t> CImpedanceCalculatorDoc::Load(std::span<const std::uint8_t> bytes)
{
    ZoReader r(bytes);
    auto version = r.U32();
    if (!version) return Malformed(ZO_TRUNCATED, kUnexpectedFileFormat);
    auto index = r.U32();
    if (!index) return Malformed(ZO_TRUNCATED, kUnexpectedFileFormat);
    if (*version != kVersion && *version != kOldVersion) return Malformed(ZO_UNKNOWN_VERSION, kNotImpedanceRecord);
    const auto structure = static_cast<std::int32_t>(*index);
    if (structure < 0 || structure >= kStructureCount) return Malformed(ZO_BAD_STRUCTURE, kNotImpedanceRecord);

    // Everything is read into a fresh table first: a file that fails half-way changes nothing.
    std::array<std::string, kElementCount> fields{};
    auto readInto = [&](int element) -> bool {
        auto s = r.String();
        if (!s) return false;
        fields[static_cast<std::size_t>(element)] = std::move(*s);
        return true;
    };
    if (*version == kVersion) {
        for (int e = 0; e < kElementCount; ++e)
            if (!readInto(e)) return Malformed(ZO_TRUNCATED, kUnexpectedFileFormat);
    } else {
        // Version 100 predates the coplanar structures: fields 0..8 of structures 0..10.
        for (int f = 0; f <= 8; ++f)
            for (int s = 0; s <= 10; ++s)
                if (!readInto(Element(f, s))) return Malformed(ZO_TRUNCATED, kUnexpectedFileFormat);
    }
    m_strField = std::move(fields);
    m_bModified = false;
    return structure;
}

corv::Status CImpedanceCalculatorDoc::OnSaveDocument(const std::string& path, std::int32_t currentStructure)
{
    auto image = Store(currentStructure);
    if (!image) return image.error();
    if (image->size() > kMaxFileBytes)
        return corv::Error::Make(corv::ErrorKind::InvalidArgument,
                                 path + " is not saved: the record would hold " + std::to_string(image->size()) +
                                     " bytes, more than the " + std::to_string(kMaxFileBytes) +
                                     " a record may hold to be opened again. Shorten the notes.");
    // The bytes go to a new file of a unique name in the same folder (created exclusively, so no
    // link planted under that name is followed) that then takes the file's place in one rename. A
    // link at `path` itself is replaced, not written through.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + SaveFilePrefix(name) + "XXXXXX";
    // Every failure names the document, not the temporary file it is written through.
    const std::string cannot = "Cannot save " + path;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return corv::Error::FromErrno(cannot + " (no new file can be made in its folder)", err);
    }
    // Before a byte is written the file takes a name that carries its own inode number: a save ended
    // before its rename leaves a file that proves itself this program's, which a later save removes. No
    // file of the user's is ever replaced by it (the rename refuses an existing name); where the folder
    // cannot do that, the file keeps its first name, and one left under it stays.
    {
        struct stat made {};
        if (::fstat(fd, &made) == 0) {
            const std::string marked = folder + SaveFilePrefix(name) + std::to_string(made.st_ino);
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, marked.c_str(), RENAME_NOREPLACE) == 0)
                temp = marked;
        }
    }
    // Held while the file is written: a later save tells this file, still being written, from one that a save
    // ended before its rename left behind.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    const auto fail = [&](int err) {
        ::unlink(temp.c_str());
        return corv::Error::FromErrno(cannot, err);
    };
    // The file keeps the mode it had; a new one gets the mode of any new file.
    struct stat old {};
    mode_t mode = 0;
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        mode = 0666 & ~corv::CurrentUmask();
    }
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    const auto& bytes = *image;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    if (::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        return fail(err);
    }
    m_strPathName = path;
    m_bModified = false;
    RemoveLeftoverSaves(folder, name);
    return {};
}

std::string CImpedanceCalculatorDoc::SaveFilePrefix(const std::string& name)
{
    return "." + name + ".trelvik-save-";
}

void CImpedanceCalculatorDoc::RemoveLeftoverSaves(const std::string& folder, const std::string& name)
{
    // What a save ended between its write and its rename left: a regular file of this user's whose name is
    // the save prefix and its own inode number, and that no save holds any more. Any other file, whatever
    // its name looks like, is the user's and stays.
    const std::string prefix = SaveFilePrefix(name);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName(entry->d_name);
        if (entryName.size() <= prefix.size() || entryName.substr(0, prefix.size()) != prefix) continue;
        const std::string_view digits = entryName.substr(prefix.size());
        ino_t inode = 0;
        const auto [end, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
        if (parsed != std::errc() || end != digits.data() + digits.size() || digits.front() == '0') continue;
        const std::string leftover = folder + std::string(entryName);
        const int fd = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        struct stat named {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == inode && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(leftover.c_str(), &named) == 0 &&
            named.st_ino == st.st_ino && named.st_dev == st.st_dev)
            ::unlink(leftover.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

corv::Result<std::int32_t> CImpedanceCalculatorDoc::OnOpenDocument(const std::string& path)
{
    auto text = corv::ReadBoundedFile(path, kMaxFileBytes);
    if (!text) return text.error();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    auto loaded = Load(bytes);
    if (!loaded) {
        // The message names the file it is about, ahead of the reason.
        corv::Error named = loaded.error();
        named.text = path + ": " + named.text;
        return named;
    }
    m_strPathName = path;
    return loaded;
}

}  // namespace trelvik
