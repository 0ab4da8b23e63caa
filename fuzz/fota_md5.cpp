// The MD5 text file that comes with a BIN file, as the package tool checks it: any file gives one of the
// check's results, and the check passes exactly for the BIN file's digest on one line, alone or as md5sum
// writes it (digest, white space, a name), hex digits in either case, with or without a line end after it.
#include "fuzz/fuzz_support.h"
#include "fota/md5_check.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The BIN file holds "abc"; its digest as RFC 1321's test suite gives it.
constexpr const char* kBinDigest = "900150983cd24fb0d6963f7d28e17f72";

struct Files {
    std::string bin;
    std::string md5;
};

const Files& Paths()
{
    static const Files files = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string stem = "corv_fuzz_md5_" + std::to_string(::getpid());
        Files f{(base / (stem + ".bin")).string(), (base / (stem + ".md5")).string()};
        std::ofstream(f.bin, std::ios::binary) << "abc";
        return f;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Files& files = Paths();
    {
        std::ofstream out(files.md5, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const corv::fota::Md5CheckResult result = corv::fota::CheckMd5(files.bin, files.md5);
    FUZZ_CHECK(*corv::fota::Md5CheckText(result) != '\0', "every result has its text");
    const std::string text(corv::fuzz::AsText(data, size));
    const std::string digest(kBinDigest);
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Hex digits compare in either case.
    const bool digestLine = lower == digest || lower == digest + "\n" || lower == digest + "\r\n";
    if (digestLine)
        FUZZ_CHECK(result == corv::fota::Md5CheckResult::Equal, "the digest on one line passes");
    if (result == corv::fota::Md5CheckResult::Equal) {
        // One line: at most a line end at the very end.
        std::string line = lower;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r' && text.back() == '\n')
            line.pop_back();
        FUZZ_CHECK(line.find('\n') == std::string::npos, "only one line passes");
        // md5sum writes the digest, a blank, a blank or a '*' (binary mode) and the name, which may be
        // anything, "*" included; a leading backslash marks an escaped name.
        const std::size_t at = line.rfind('\\', 0) == 0 ? 1 : 0;
        const bool alone = line == digest || line == digest + "\r";
        const bool md5sum = line.compare(at, digest.size(), digest) == 0 && line.size() > at + digest.size() &&
                            (line[at + digest.size()] == ' ' || line[at + digest.size()] == '\t') &&
                            line.find_first_not_of(" \t", at + digest.size()) != std::string::npos;
        FUZZ_CHECK(alone || md5sum, "only the digest, alone or with a name, passes");
    }
    return 0;
}
