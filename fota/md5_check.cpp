#include "fota/md5_check.h"

#include "platform/md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace corv::fota {

namespace {

// The file's lines without their line ends; a last line break does not start another line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The checksum file's bytes, read through a read-only descriptor and bounded by kMd5FileLimit.
bool ReadChecksumFile(const std::string& path, std::string& text, std::string& detail)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        detail = "open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        detail = "stat " + path + ": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) {
        detail = path + " is not a file";
        ok = false;
    } else if (static_cast<std::uint64_t>(st.st_size) > kMd5FileLimit) {
        detail = path + " is larger than a checksum file (" + std::to_string(kMd5FileLimit / 1024) + " KiB)";
        ok = false;
    }
    char block[4096];
    while (ok) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            detail = "read " + path + ": " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(n) > kMd5FileLimit) {
            detail = path + " is larger than a checksum file (" + std::to_string(kMd5FileLimit / 1024) + " KiB)";
            ok = false;
        } else {
            text.append(block, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Hex digits are the same digits in either case.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The digest of a line as md5sum writes it: 32 hex digits, white space and a file name, which md5sum marks
// with a '*' in binary mode; a leading backslash marks a name md5sum escaped. In lower case; empty for any
// other line. The name is whatever follows the white space: a file named "*" gives "<digest>  *" in text
// mode and "<digest> **" in binary mode.
std::string Md5sumDigest(const std::string& line)
{
    std::size_t at = !line.empty() && line[0] == '\\' ? 1 : 0;
    if (line.size() < at + 32)
        return {};
    for (std::size_t i = at; i < at + 32; ++i)
        if (!IsHexDigit(line[i]))
            return {};
    std::size_t name = at + 32;
    if (name >= line.size() || (line[name] != ' ' && line[name] != '\t'))
        return {};
    while (name < line.size() && (line[name] == ' ' || line[name] == '\t'))
        ++name;
    return name < line.size() ? Lower(line.substr(at, 32)) : std::string();
}

}  // namespace

const char* Md5CheckText(Md5CheckResult result)
{
    switch (result) {
    case Md5CheckResult::Equal: return "OK-equivalence !";
    case Md5CheckResult::Different: return "different !";
    case Md5CheckResult::NoBinFile: return "please select the BIN file !";
    case Md5CheckResult::NoMd5File: return "please select the MD5 file !";
    case Md5CheckResult::DigestFailed: return "fail to generate the checksum of the receieved datafile !";
    case Md5CheckResult::Md5FileOpenFailed: return "fail to open the checksum file !";
    case Md5CheckResult::MultiLine: return "the string of checksum should not be multiline !";
    case Md5CheckResult::Empty: return "checksum file is empty !";
    case Md5CheckResult::NoDigest: return "the checksum file holds no MD5 digest !";
    }
    return "";
}

Md5CheckResult CheckMd5(const std::string& binPath, const std::string& md5Path, std::string* detail)
{
    std::string reason;
    const auto fail = [&](Md5CheckResult result) {
        if (detail)
            *detail = reason;
        return result;
    };
    if (binPath.empty())
        return fail(Md5CheckResult::NoBinFile);
    if (md5Path.empty())
        return fail(Md5CheckResult::NoMd5File);
    auto digest = MD5File(binPath);
    if (!digest) {
        reason = digest.error().text;
        return fail(Md5CheckResult::DigestFailed);
    }
    std::string text;
    if (!ReadChecksumFile(md5Path, text, reason))
        return fail(Md5CheckResult::Md5FileOpenFailed);
    auto lines = SplitLines(text);
    if (lines.size() > 1)
        return fail(Md5CheckResult::MultiLine);
    if (lines.empty())
        return fail(Md5CheckResult::Empty);
    const std::string& line = lines.front();
    // Text that is no digest at all ("hello world", an empty line) is not "another" digest.
    const std::size_t at = !line.empty() && line[0] == '\\' ? 1 : 0;
    if (line.size() < at + 32 || !std::all_of(line.begin() + static_cast<std::ptrdiff_t>(at),
                                              line.begin() + static_cast<std::ptrdiff_t>(at + 32), IsHexDigit))
        return fail(Md5CheckResult::NoDigest);
    // The digest alone, or a line as md5sum writes it; hex digits in either case.
    const bool equal = Lower(line) == *digest || Md5sumDigest(line) == *digest;
    return fail(equal ? Md5CheckResult::Equal : Md5CheckResult::Different);
}

}  // namespace corv::fota
