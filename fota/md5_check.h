// Checks a BIN file against the MD5 text file that came with it. The text file must hold exactly one
// line: the 32 hex digits of the digest, compared as they stand (no trimming) except that hex digits
// compare in either case, or a line as md5sum writes it (digest, white space, an optional '*', the file
// name), whose digest is compared the same way. A line break at its end is allowed; a CR before it (a file written on Windows) belongs to the
// line end. A line that does not start with 32 hex digits holds no digest and is told so.
#pragma once

#include <cstddef>
#include <string>

namespace corv::fota {

enum class Md5CheckResult {
    Equal,
    Different,
    NoBinFile,           // no BIN path given
    NoMd5File,           // no MD5 file path given
    DigestFailed,        // the BIN file cannot be read
    Md5FileOpenFailed,
    MultiLine,
    Empty,
    NoDigest,            // the one line does not start with the 32 hex digits of a digest
};

const char* Md5CheckText(Md5CheckResult result);

// A checksum file is one short line; anything above this is refused before it is read.
inline constexpr std::size_t kMd5FileLimit = 64 * 1024;

// `detail`, when given, receives the system's reason of a failure that has one (a read error, a file that
// is no checksum file).
Md5CheckResult CheckMd5(const std::string& binPath, const std::string& md5Path, std::string* detail = nullptr);

}  // namespace corv::fota
