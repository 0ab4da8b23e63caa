#include "fota/fota_package.h"
#include "fota/md5_check.h"
#include "child_process.h"
#include "temp_dir.h"
#include "platform/tests/save_cases.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace corv::fota {
namespace fota_package_test {
namespace {

using testing::ReadAll;
using testing::TempDir;

std::string Data(std::size_t n)
{
    std::string data(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(i * 7 % 251);
    return data;
}

std::string Hex(const std::string& bytes)
{
    std::string text;
    char h[3];
    for (unsigned char b : bytes) {
        std::snprintf(h, sizeof h, "%02x", b);
        text += h;
    }
    return text;
}

unsigned Le16(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// An empty BIN file: magic, the CRC of the name field and four zero bytes, the name, N = 0.
TEST(FotaPackage, GoldenHeaderOfAnEmptyFile)
{
    TempDir dir;
    std::string bin = dir.Write("app.bin", "");
    std::string package = dir.File("app_package.bin");
    ASSERT_EQ(GeneratePackage(bin, package, false).result, PackageResult::Success);
    EXPECT_EQ(Hex(ReadAll(package)),
              "436f7276464f54415061636b61676556302e310000000000000000000000529f"
              "61707000000000000000000000000000000000000000000000000000000000000000");
}

// The CRC's byte count is 16 bits: it covers everything up to N = 65501, nothing at 65502, and only the
// name field's first byte at 65503. Expected values from Python's binascii.crc_hqx over the same prefix.
TEST(FotaPackage, CrcCountWrapsAtSixteenBits)
{
    const std::pair<std::size_t, unsigned> cases[] = {{0, 0x9f52}, {65501, 0x00e0}, {65502, 0x0000}, {65503, 0x7c87}};
    TempDir dir;
    for (auto [n, crc] : cases) {
        SCOPED_TRACE(n);
        std::string data = Data(n);
        std::string bin = dir.Write("app.bin", data);
        std::string package = dir.File("app_package.bin");
        ASSERT_EQ(GeneratePackage(bin, package, true).result, PackageResult::Success);
        std::string bytes = ReadAll(package);
        ASSERT_EQ(bytes.size(), 66 + n);
        EXPECT_EQ(bytes.substr(0, 19), "CorvFOTAPackageV0.1");
        EXPECT_EQ(bytes.substr(19, 11), std::string(11, '\0'));
        EXPECT_EQ(Le16(bytes, 30), crc);
        EXPECT_EQ(bytes.substr(32, 30), std::string("app") + std::string(27, '\0'));
        EXPECT_EQ(Le16(bytes, 62) | (Le16(bytes, 64) << 16), n);
        EXPECT_EQ(bytes.substr(66), data);
    }
}

TEST(FotaPackage, BaseNamesAndProposedPaths)
{
    struct Case {
        const char* bin;
        const char* name;
        const char* proposal;
    };
    const Case cases[] = {
        {"/a/fw.beta.bin", "fw.beta", "/a/fw.beta_package.bin"},
        {"/a/app.bin", "app", "/a/app_package.bin"},
        {"/a/b.c/firmware", "firmware", "/a/b.c/firmware_package"},  // never the BIN file's own path
        {"/a/.profile", "", "/a/_package.profile"},
        {"fw.bin", "", "fw_package.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        EXPECT_EQ(PackageBaseName(c.bin), c.name);
        EXPECT_EQ(ProposePackagePath(c.bin), c.proposal);
    }
    EXPECT_EQ(PackagePathInFolder("/x/p.bin", "/out"), "/out/p.bin");
    EXPECT_EQ(PackagePathInFolder("/x/p.bin", "/out/"), "/out/p.bin");
    EXPECT_EQ(PackagePathInFolder("edited", "/out"), "/out/");
}

TEST(FotaPackage, LongNamesAreCutAtACharacterBoundary)
{
    const std::string thirty(30, 'n');
    EXPECT_EQ(PackageNameField(thirty), thirty);
    EXPECT_EQ(PackageNameField(thirty + "xyz"), thirty);
    // "é" is two bytes; starting at byte 29 it would be split by the cut.
    EXPECT_EQ(PackageNameField(std::string(29, 'n') + "\xC3\xA9" + "z"), std::string(29, 'n'));
    EXPECT_EQ(PackageNameField(std::string(28, 'n') + "\xC3\xA9" + "z"), std::string(28, 'n') + "\xC3\xA9");
    // A 30-byte name fills the field without a terminating zero.
    auto package = BuildPackage(thirty, {});
    EXPECT_EQ(std::string(package.begin() + 32, package.begin() + 62), thirty);
    EXPECT_EQ(package[62], 0);
}

TEST(FotaPackage, RefusesWhatItCannotOrMustNotWrite)
{
    TempDir dir;
    std::string bin = dir.Write("app.bin", "firmware");
    std::string existing = dir.Write("old_package.bin", "keep me");
    // Package names no save can take are refused before the question whether to replace them.
    const std::string readOnly = dir.Write("read_only.bin", "keep me too");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::filesystem::create_directory(dir.File("out"));
    struct Case {
        const char* name;
        std::string bin;
        std::string package;
        bool replace;
        PackageResult result;
    };
    const Case cases[] = {
        {"no BIN path", "", existing, false, PackageResult::NoBinFile},
        {"no package path", bin, "", false, PackageResult::NoPackageName},
        {"BIN file missing", dir.File("none.bin"), dir.File("x.bin"), false, PackageResult::ReadFailed},
        {"BIN is a folder", dir.Path().string(), dir.File("x.bin"), false, PackageResult::ReadFailed},
        {"package is the BIN", bin, bin, true, PackageResult::SameFile},
        {"package is the BIN by another path", bin, dir.File("./app.bin"), true, PackageResult::SameFile},
        {"existing package, not confirmed", bin, existing, false, PackageResult::Exists},
        {"folder missing", bin, dir.File("none/p.bin"), false, PackageResult::CreateFailed},
        {"package is a folder", bin, dir.File("out"), false, PackageResult::CreateFailed},
        {"package is a folder, given with its separator", bin, dir.File("out/"), false, PackageResult::CreateFailed},
        {"package is read-only", bin, readOnly, false, PackageResult::CreateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeneratePackage(c.bin, c.package, c.replace).result, c.result);
    }
    EXPECT_EQ(GeneratePackage(bin, dir.File("out"), false).detail,
              dir.File("out") + " is a folder, not a regular file; nothing was written to it.");
    EXPECT_EQ(ReadAll(bin), "firmware");
    EXPECT_EQ(ReadAll(existing), "keep me");
    EXPECT_EQ(ReadAll(readOnly), "keep me too");
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);

    ASSERT_EQ(GeneratePackage(bin, existing, true).result, PackageResult::Success);
    EXPECT_EQ(ReadAll(existing).substr(66), "firmware");
    EXPECT_EQ(std::string(PackageResultText(PackageResult::Success)), "Success to create the package file !");
}

// What the tool's message boxes say for each result of the check and of Generate.
TEST(PackageToolTexts, EachResultHasItsText)
{
    const std::pair<const char*, const char*> cases[] = {
        {Md5CheckText(Md5CheckResult::Equal), "OK-equivalence !"},
        {Md5CheckText(Md5CheckResult::Different), "different !"},
        {Md5CheckText(Md5CheckResult::NoBinFile), "please select the BIN file !"},
        {Md5CheckText(Md5CheckResult::NoMd5File), "please select the MD5 file !"},
        {Md5CheckText(Md5CheckResult::DigestFailed), "fail to generate the checksum of the receieved datafile !"},
        {Md5CheckText(Md5CheckResult::Md5FileOpenFailed), "fail to open the checksum file !"},
        {Md5CheckText(Md5CheckResult::MultiLine), "the string of checksum should not be multiline !"},
        {Md5CheckText(Md5CheckResult::Empty), "checksum file is empty !"},
        {Md5CheckText(Md5CheckResult::NoDigest), "the checksum file holds no MD5 digest !"},
        {PackageResultText(PackageResult::Success), "Success to create the package file !"},
        {PackageResultText(PackageResult::NoBinFile), "Please select a BIN file !"},
        {PackageResultText(PackageResult::NoPackageName), "Please input a package file name !"},
        {PackageResultText(PackageResult::ReadFailed), "Fail to read original file !"},
        {PackageResultText(PackageResult::SameFile), "The package file must not be the BIN file !"},
        {PackageResultText(PackageResult::Exists), "The package file exists already !"},
        {PackageResultText(PackageResult::CreateFailed), "Fail to create the package file !"},
        {PackageResultText(PackageResult::WriteFailed), "Fail to write the package file !"},
    };
    for (const auto& [shown, text] : cases)
        EXPECT_STREQ(shown, text);
}

// A write that fails half way (here the file-size limit) is reported with the package's name (the user never
// saw its temporary file), and leaves neither a partial package nor a temporary file, and an existing package
// as it was.
TEST(FotaPackage, FailedWriteLeavesNothingBehind)
{
    TempDir dir;
    std::string bin = dir.Write("app.bin", Data(4000));
    std::string fresh = dir.File("fresh.pkg");
    std::string existing = dir.Write("old.pkg", "previous package");
    for (const std::string& package : {fresh, existing}) {
        SCOPED_TRACE(package);
        // The child answers with the result, and 100 more when the reason names the package as the user gave it.
        int result = testing::RunInChild({false, 1000}, [&] {
            const PackageOutcome outcome = GeneratePackage(bin, package, true);
            const bool named = outcome.detail.rfind("write " + package + ": ", 0) == 0;
            return static_cast<int>(outcome.result) + (named ? 100 : 0);
        });
        EXPECT_EQ(result, static_cast<int>(PackageResult::WriteFailed) + 100);
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(ReadAll(existing), "previous package");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

// The package is saved as every file a user names is: through a link, a read-only package refused with its name
// and reason, nothing under a name a user would take after a kill, the user's look-alike files kept.
TEST(FotaPackage, SavesLikeEveryFile)
{
    TempDir bins;
    TempDir dir;
    const std::string bin = bins.Write("app.bin", Data(5000));
    corv::test::ExpectSavesLikeEveryFile(
        {"package",
         [&](const std::filesystem::path& file) -> corv::Status {
             const PackageOutcome outcome = GeneratePackage(bin, file.string(), true);
             if (outcome.result == PackageResult::Success)
                 return {};
             return corv::Error::Make(corv::ErrorKind::System,
                                      std::string(PackageResultText(outcome.result)) + "\n" + outcome.detail);
         }},
        dir.Path());
    // A refused package is told as one that cannot be created.
    const std::string readOnly = dir.Write("ro.pkg", "kept");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_EQ(GeneratePackage(bin, readOnly, true).result, PackageResult::CreateFailed);
}

// Packaging only reads the BIN file: one marked read-only is packaged like any other.
TEST(FotaPackage, ReadOnlyBinIsPackaged)
{
    TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    std::string bin = dir.Write("app.bin", "read only");
    ASSERT_EQ(::chmod(bin.c_str(), 0444), 0);
    std::string package = dir.File("app_package.bin");
    int result = testing::RunInChild({true, -1}, [&] { return static_cast<int>(GeneratePackage(bin, package, false).result); });
    EXPECT_EQ(result, static_cast<int>(PackageResult::Success));
    EXPECT_EQ(ReadAll(package).substr(66), "read only");
}

// CRC-16/XMODEM bit by bit, apart from the table the program uses.
unsigned BitwiseCrc(const std::string& bytes)
{
    unsigned crc = 0;
    for (unsigned char b : bytes) {
        crc ^= static_cast<unsigned>(b) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc;
}

// The BIN file goes through a fixed buffer: a file far larger than the memory the process may still take
// is packaged whole (before, it was read into memory at once and the allocation ended the process).
TEST(FotaPackage, LargeFileIsStreamedInBoundedMemory)
{
    TempDir dir;
    constexpr std::size_t kSize = (160u << 20) + 3;
    const std::string head = Data(70000);
    std::string bin = dir.File("big.bin");
    {
        std::ofstream out(bin, std::ios::binary);
        out << head;
        out.seekp(static_cast<std::streamoff>(kSize - 4));
        out << "TAIL";
    }
    ASSERT_EQ(std::filesystem::file_size(bin), kSize);
    std::string package = dir.File("big_package.bin");
    int result = testing::RunInChild({false, -1, 64l << 20},
                                     [&] { return static_cast<int>(GeneratePackage(bin, package, false).result); });
    ASSERT_EQ(result, static_cast<int>(PackageResult::Success));
    ASSERT_EQ(std::filesystem::file_size(package), 66 + kSize);

    std::ifstream in(package, std::ios::binary);
    std::string start(66 + head.size(), '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start.substr(32, 30), std::string("big") + std::string(27, '\0'));
    EXPECT_EQ(Le16(start, 62) | (Le16(start, 64) << 16), kSize & 0xFFFFFFFF);
    // The 16-bit count: (34 + N) mod 65536 bytes from the name field on.
    const std::size_t covered = (34 + kSize) % 65536;
    EXPECT_EQ(Le16(start, 30), BitwiseCrc(start.substr(32, covered)));
    EXPECT_TRUE(start.substr(66) == head);
    std::string tail(8, '\0');
    in.seekg(-8, std::ios::end);
    in.read(tail.data(), 8);
    EXPECT_EQ(tail, std::string(4, '\0') + "TAIL");
}

}  // namespace
}  // namespace fota_package_test
}  // namespace corv::fota
