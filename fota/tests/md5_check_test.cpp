#include "fota/md5_check.h"
#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corv::fota {
namespace {

using testing::TempDir;

// md5("hello"), as md5sum prints it.
const std::string kDigest = "5d41402abc4b2a76b9719d911017c592";

TEST(Md5Check, ComparesTheOneLineAsItStands)
{
    struct Case {
        const char* name;
        std::string md5File;
        Md5CheckResult result;
    };
    const Case cases[] = {
        {"only the digest", kDigest, Md5CheckResult::Equal},
        {"digest and a line break", kDigest + "\n", Md5CheckResult::Equal},
        {"digest and a Windows line break", kDigest + "\r\n", Md5CheckResult::Equal},
        {"upper case", "5D41402ABC4B2A76B9719D911017C592", Md5CheckResult::Different},
        {"md5sum line with the file name", kDigest + "  app.bin\n", Md5CheckResult::Different},
        {"trailing blank", kDigest + " ", Md5CheckResult::Different},
        {"another digest", "d41d8cd98f00b204e9800998ecf8427e", Md5CheckResult::Different},
        {"a line break only", "\n", Md5CheckResult::Different},
        {"empty second line", kDigest + "\n\n", Md5CheckResult::MultiLine},
        {"two lines", kDigest + "\nsecond", Md5CheckResult::MultiLine},
        {"empty file", "", Md5CheckResult::Empty},
    };
    TempDir dir;
    std::string bin = dir.Write("app.bin", "hello");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckMd5(bin, dir.Write("app.md5", c.md5File)), c.result);
    }
}

TEST(Md5Check, MissingInputs)
{
    TempDir dir;
    std::string bin = dir.Write("app.bin", "hello");
    std::string md5 = dir.Write("app.md5", kDigest);
    EXPECT_EQ(CheckMd5("", md5), Md5CheckResult::NoBinFile);
    EXPECT_EQ(CheckMd5(bin, ""), Md5CheckResult::NoMd5File);
    EXPECT_EQ(CheckMd5(dir.File("none.bin"), md5), Md5CheckResult::DigestFailed);
    EXPECT_EQ(CheckMd5(bin, dir.File("none.md5")), Md5CheckResult::Md5FileOpenFailed);
    EXPECT_EQ(std::string(Md5CheckText(Md5CheckResult::DigestFailed)),
              "fail to generate the checksum of the receieved datafile !");
    EXPECT_EQ(std::string(Md5CheckText(Md5CheckResult::Equal)), "OK-equivalence !");
}

// The check only reads both files: read-only ones are checked like any other.
TEST(Md5Check, ReadOnlyFilesAreChecked)
{
    TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    std::string bin = dir.Write("app.bin", "hello");
    std::string md5 = dir.Write("app.md5", kDigest + "\n");
    ASSERT_EQ(::chmod(bin.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(md5.c_str(), 0444), 0);
    int result = testing::RunInChild({true, -1}, [&] { return static_cast<int>(CheckMd5(bin, md5)); });
    EXPECT_EQ(result, static_cast<int>(Md5CheckResult::Equal));
}

}  // namespace
}  // namespace corv::fota
