// The FOTA package: a fixed 66-byte header, then the BIN file's bytes unchanged. Integers little-endian.
//
//   offset  size  field
//   0       30    magic "CorvFOTAPackageV0.1", zero-padded
//   30      2     CRC-16/XMODEM (see PackageCrc16)
//   32      30    the BIN file's base name, zero-padded (a 30-byte name has no terminating zero)
//   62      4     N, the BIN file's length
//   66      N     the BIN file's bytes
//
// The CRC runs over name + N + data, but its byte count is a 16-bit number: it covers only the first
// (34 + N) mod 65536 bytes of that string. Up to N = 65501 that is everything; at N = 65502 it covers
// nothing and is 0. The module's update code checks it the same way, so it stays so; the MD5 text file
// that comes with a BIN file is what vouches for the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corv::fota {

inline constexpr std::size_t kPackageMagicSize = 30;
inline constexpr std::size_t kPackageNameSize = 30;
inline constexpr std::size_t kPackageHeaderSize = 66;
inline constexpr const char* kPackageMagic = "CorvFOTAPackageV0.1";

std::uint16_t PackageCrc16(const std::uint8_t* bytes, std::uint16_t count);

// The part of the path after its last '/', up to its last dot ("/a/fw.beta.bin" gives "fw.beta"; a name
// without a dot is taken whole); a path without '/' gives an empty name.
std::string PackageBaseName(const std::string& binPath);
// The name field's text: the base name cut to 30 bytes, never inside a UTF-8 character.
std::string PackageNameField(const std::string& baseName);

// The package path to offer for a BIN file: "_package" before the extension ("/fw/app.bin" gives
// "/fw/app_package.bin"), or after a name without one, so it never is the BIN file itself.
std::string ProposePackagePath(const std::string& binPath);
// The package's file name moved into another folder (the name is the text after the last '/', empty
// when there is none).
std::string PackagePathInFolder(const std::string& packagePath, const std::string& folder);

// The 66-byte header for a BIN file of `size` bytes; `dataStart` holds at least the data's first bytes that
// the CRC covers (all of them up to 65501, none from 65502 on; any more are ignored).
std::array<std::uint8_t, kPackageHeaderSize> PackageHeader(const std::string& baseName, std::uint32_t size,
                                                          std::span<const std::uint8_t> dataStart);
// Header and data of the package for a BIN file with the given base name.
std::vector<std::uint8_t> BuildPackage(const std::string& baseName, std::span<const std::uint8_t> data);

enum class PackageResult {
    Success,
    NoBinFile,      // no BIN path given
    NoPackageName,  // no package path given
    ReadFailed,     // the BIN file cannot be read
    SameFile,       // the package would replace the BIN file
    Exists,         // the package file exists and replacing it was not confirmed
    CreateFailed,   // the package file cannot be created
    WriteFailed,    // writing or closing it failed; nothing is left behind
};

const char* PackageResultText(PackageResult result);

struct PackageOutcome {
    PackageResult result = PackageResult::Success;
    std::string detail;  // the system's reason, for a failure that has one
};

// Writes the package for the BIN file, reading and writing it block by block (memory does not grow with the
// file). The package is written in one save (platform/replace_file.h): it takes its name only when every byte
// is out, so a failed or killed write leaves no partial package and an existing package untouched; a link is
// written through, a read-only package or anything but a regular file is refused (CreateFailed). An existing
// package is replaced only with `replaceExisting`.
PackageOutcome GeneratePackage(const std::string& binPath, const std::string& packagePath, bool replaceExisting);

}  // namespace corv::fota
