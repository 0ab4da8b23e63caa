#include "fota/fota_package.h"

#include "fota/crc16.h"
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace corv::fota {

namespace {

// The block in which the BIN file is read and copied; it holds the whole part the header's CRC covers.
constexpr std::size_t kCopyBlock = 1 << 20;

void PutLe16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string ErrnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Opens the BIN file read-only and gives its length; a directory, device or pipe is no BIN file.
int OpenBinFile(const std::string& path, std::uint64_t& size, std::string& detail)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        detail = ErrnoText("open " + path, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        detail = ErrnoText("stat " + path, errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        detail = path + " is not a file";
        ::close(fd);
        return -1;
    }
    if (static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFull) {
        detail = path + " is larger than a package can hold (4 GiB)";
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

// Reads exactly `count` bytes; a read error or an early end is told in `detail`.
bool ReadExactly(int fd, std::uint8_t* into, std::size_t count, const std::string& path, std::string& detail)
{
    while (count > 0) {
        ssize_t n = ::read(fd, into, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            detail = n < 0 ? ErrnoText("read " + path, errno) : path + " became shorter while it was read";
            return false;
        }
        into += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    // The package may not exist yet: compare the paths as they would resolve.
    auto ca = std::filesystem::weakly_canonical(a, ec);
    if (ec)
        return false;
    auto cb = std::filesystem::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

}  // namespace

std::uint16_t PackageCrc16(const std::uint8_t* bytes, std::uint16_t count)
{
    return Crc16Xmodem(bytes, count);
}

std::string PackageBaseName(const std::string& binPath)
{
    auto slash = binPath.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string name = binPath.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string PackageNameField(const std::string& baseName)
{
    if (baseName.size() <= kPackageNameSize)
        return baseName;
    std::size_t cut = kPackageNameSize;
    // A continuation byte (10xxxxxx) right at the cut means a character is split: cut before its start.
    while (cut > 0 && (static_cast<unsigned char>(baseName[cut]) & 0xC0) == 0x80)
        --cut;
    return baseName.substr(0, cut);
}

std::string ProposePackagePath(const std::string& binPath)
{
    auto slash = binPath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : binPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? binPath : binPath.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        name += "_package";
    else
        name = name.substr(0, dot) + "_package" + name.substr(dot);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

std::string PackagePathInFolder(const std::string& packagePath, const std::string& folder)
{
    auto slash = packagePath.rfind('/');
    std::string name = slash == std::string::npos ? std::string() : packagePath.substr(slash + 1);
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::array<std::uint8_t, kPackageHeaderSize> PackageHeader(const std::string& baseName, std::uint32_t size,
                                                          std::span<const std::uint8_t> dataStart)
{
    // The CRC's 16-bit count covers at most 65535 bytes of name + N + data: 30 + 4 + 65501 of the data.
    std::vector<std::uint8_t> covered(kPackageNameSize + 4, 0);
    std::array<std::uint8_t, kPackageHeaderSize> header{};
    std::memcpy(header.data(), kPackageMagic, std::strlen(kPackageMagic));
    std::string name = PackageNameField(baseName);
    std::memcpy(covered.data(), name.data(), name.size());
    PutLe32(covered.data() + kPackageNameSize, size);
    std::memcpy(header.data() + 32, covered.data(), covered.size());
    // The count wraps at 16 bits on purpose (see the header comment).
    auto count = static_cast<std::uint16_t>((34 + static_cast<std::uint64_t>(size)) & 0xFFFF);
    if (count > covered.size()) {
        const std::size_t fromData = std::min<std::size_t>(count - covered.size(), dataStart.size());
        covered.insert(covered.end(), dataStart.begin(), dataStart.begin() + static_cast<std::ptrdiff_t>(fromData));
    }
    const auto covers = static_cast<std::uint16_t>(std::min<std::size_t>(count, covered.size()));
    PutLe16(header.data() + 30, PackageCrc16(covered.data(), covers));
    return header;
}

std::vector<std::uint8_t> BuildPackage(const std::string& baseName, std::span<const std::uint8_t> data)
{
    const auto header = PackageHeader(baseName, static_cast<std::uint32_t>(data.size()), data);
    std::vector<std::uint8_t> package(kPackageHeaderSize + data.size());
    std::copy(header.begin(), header.end(), package.begin());
    std::copy(data.begin(), data.end(), package.begin() + kPackageHeaderSize);
    return package;
}

const char* PackageResultText(PackageResult result)
{
    switch (result) {
    case PackageResult::Success: return "Success to create the package file !";
    case PackageResult::NoBinFile: return "Please select a BIN file !";
    case PackageResult::NoPackageName: return "Please input a package file name !";
    case PackageResult::ReadFailed: return "Fail to read original file !";
    case PackageResult::SameFile: return "The package file must not be the BIN file !";
    case PackageResult::Exists: return "The package file exists already !";
    case PackageResult::CreateFailed: return "Fail to create the package file !";
    case PackageResult::WriteFailed: return "Fail to write the package file !";
    }
    return "";
}

PackageOutcome GeneratePackage(const std::string& binPath, const std::string& packagePath, bool replaceExisting)
{
    if (binPath.empty())
        return {PackageResult::NoBinFile, {}};
    if (packagePath.empty())
        return {PackageResult::NoPackageName, {}};
    std::string detail;
    std::uint64_t size = 0;
    const int in = OpenBinFile(binPath, size, detail);
    if (in < 0)
        return {PackageResult::ReadFailed, detail};
    struct InGuard {
        int fd;
        ~InGuard() { ::close(fd); }
    } inGuard{in};
    if (SameFile(binPath, packagePath))
        return {PackageResult::SameFile, {}};
    // A package name that no save can take (a folder, a FIFO, a read-only file) is told before anyone is asked
    // whether to replace it.
    if (const corv::Status refused = SaveRefusal(packagePath); !refused)
        return {PackageResult::CreateFailed, refused.error().text};
    std::error_code ec;
    if (std::filesystem::exists(packagePath, ec) && !replaceExisting)
        return {PackageResult::Exists, {}};

    // The header's CRC needs the data's first bytes; the rest is copied through the same buffer, so memory
    // stays the same whatever the BIN file's size.
    std::vector<std::uint8_t> buffer(kCopyBlock);
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    if (!ReadExactly(in, buffer.data(), first, binPath, detail))
        return {PackageResult::ReadFailed, detail};
    const auto header = PackageHeader(PackageBaseName(binPath), static_cast<std::uint32_t>(size),
                                      std::span<const std::uint8_t>(buffer.data(), first));

    // Written in one save (platform/replace_file.h): the package takes its name only when every byte is out, an
    // existing package is kept whole on any failure, a link is written through and a read-only package refused.
    bool writing = false;
    PackageResult failure = PackageResult::WriteFailed;
    const corv::Status saved = ReplaceFileWith(
        packagePath,
        [&](int fd) -> corv::Status {
            writing = true;
            if (!WriteAll(fd, header.data(), header.size()) || !WriteAll(fd, buffer.data(), first))
                return corv::Error::FromErrno("write " + packagePath, errno);
            for (std::uint64_t left = size - first; left > 0;) {
                const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                if (!ReadExactly(in, buffer.data(), block, binPath, detail)) {
                    failure = PackageResult::ReadFailed;
                    return corv::Error::Make(corv::ErrorKind::System, detail);
                }
                if (!WriteAll(fd, buffer.data(), block))
                    return corv::Error::FromErrno("write " + packagePath, errno);
                left -= block;
            }
            return {};
        },
        0666);
    if (!saved)
        return {writing ? failure : PackageResult::CreateFailed, saved.error().text};
    return {PackageResult::Success, {}};
}

}  // namespace corv::fota
