#include "fota/md5_check.h"

#include "common/md5.h"

#include <fstream>
#include <iterator>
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
    }
    return "";
}

Md5CheckResult CheckMd5(const std::string& binPath, const std::string& md5Path)
{
    if (binPath.empty())
        return Md5CheckResult::NoBinFile;
    if (md5Path.empty())
        return Md5CheckResult::NoMd5File;
    auto digest = MD5File(binPath);
    if (!digest)
        return Md5CheckResult::DigestFailed;
    std::ifstream in(md5Path, std::ios::binary);
    if (!in)
        return Md5CheckResult::Md5FileOpenFailed;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return Md5CheckResult::Md5FileOpenFailed;
    auto lines = SplitLines(text);
    if (lines.size() > 1)
        return Md5CheckResult::MultiLine;
    if (lines.empty())
        return Md5CheckResult::Empty;
    return lines.front() == *digest ? Md5CheckResult::Equal : Md5CheckResult::Different;
}

}  // namespace corv::fota
