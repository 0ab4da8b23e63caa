/*
 * Checks CheckMd5, which computes the MD5 digest of a BIN file and compares it with the one line
 * of a checksum file. One table varies the text of the checksum file while the BIN file stays the
 * same; the other tests vary the paths, the permissions and the kind of file. Where reading is
 * restricted or could use too much memory, the call runs in a child process that answers with a
 * number.
 */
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
    // One line break at the end, \n or \r\n, is allowed; another one makes the file MultiLine. The
    // digest may be in either case, may follow a backslash, and may be followed by a name after
    // two blanks, a blank and a star, or a tab. A line that starts with 32 hex digits but goes on
    // in another way, such as a trailing blank, is Different, while one without such a start is
    // NoDigest. A lone line break therefore counts as NoDigest, not as Empty.
    const Case cases[] = {
        {"only the digest", kDigest, Md5CheckResult::Equal},
        {"digest and a line break", kDigest + "\n", Md5CheckResult::Equal},
        {"digest and a Windows line break", kDigest + "\r\n", Md5CheckResult::Equal},
        {"upper case", "5D41402ABC4B2A76B9719D911017C592", Md5CheckResult::Equal},
        {"mixed case", "5d41402ABC4B2A76b9719d911017c592\r\n", Md5CheckResult::Equal},
        {"upper case of another digest", "D41D8CD98F00B204E9800998ECF8427E", Md5CheckResult::Different},
        {"md5sum line with the file name", kDigest + "  app.bin\n", Md5CheckResult::Equal},
        {"md5sum line, binary mode", kDigest + " *app.bin\n", Md5CheckResult::Equal},
        {"md5sum line, escaped name", "\\" + kDigest + "  a\\nb.bin\n", Md5CheckResult::Equal},
        {"digest, tab and name", kDigest + "\tapp.bin", Md5CheckResult::Equal},
        {"md5sum line of another digest", "d41d8cd98f00b204e9800998ecf8427e  app.bin\n", Md5CheckResult::Different},
        {"md5sum line in upper case", "5D41402ABC4B2A76B9719D911017C592  app.bin\n", Md5CheckResult::Equal},
        {"md5sum line of a file named *, text mode", kDigest + "  *\n", Md5CheckResult::Equal},
        {"md5sum -b line of a file named *", kDigest + " **\n", Md5CheckResult::Equal},
        {"digest glued to a name", kDigest + "app.bin", Md5CheckResult::Different},
        {"trailing blank", kDigest + " ", Md5CheckResult::Different},
        {"another digest", "d41d8cd98f00b204e9800998ecf8427e", Md5CheckResult::Different},
        {"a line break only", "\n", Md5CheckResult::NoDigest},
        {"text that is no digest", "hello world", Md5CheckResult::NoDigest},
        {"31 digits", kDigest.substr(1), Md5CheckResult::NoDigest},
        {"a digest with one letter that is no hex digit", "g" + kDigest.substr(1), Md5CheckResult::NoDigest},
        {"empty second line", kDigest + "\n\n", Md5CheckResult::MultiLine},
        {"two lines", kDigest + "\nsecond", Md5CheckResult::MultiLine},
        {"empty file", "", Md5CheckResult::Empty},
    };
    TempDir dir;
    // The content whose digest is kDigest, so each result depends on the checksum text alone.
    std::string bin = dir.Write("app.bin", "hello");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same app.md5, so no text is left over from the case before.
        EXPECT_EQ(CheckMd5(bin, dir.Write("app.md5", c.md5File)), c.result);
    }
}

TEST(Md5Check, MissingInputs)
{
    TempDir dir;
    std::string bin = dir.Write("app.bin", "hello");
    std::string md5 = dir.Write("app.md5", kDigest);
    // An empty path means that nothing was selected and has its own result; a path to a file that
    // does not exist is reported as a failed read of that file.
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
    // Opening the folder to all users keeps the folder itself from being the reason a read fails,
    // which leaves the modes of the two files as what is tested.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    std::string bin = dir.Write("app.bin", "hello");
    std::string md5 = dir.Write("app.md5", kDigest + "\n");
    ASSERT_EQ(::chmod(bin.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(md5.c_str(), 0444), 0);
    // The child hands back a plain int, so the enumerator is cast here and again in the
    // comparison.
    int result = testing::RunInChild({true, -1}, [&] { return static_cast<int>(CheckMd5(bin, md5)); });
    EXPECT_EQ(result, static_cast<int>(Md5CheckResult::Equal));
}

// A file that cannot be read as a checksum file, or a BIN file whose read fails, is a message with the
// system's reason, never an exception out of the check; a huge checksum file is refused unread.
TEST(Md5Check, ReadErrorsAreResultsWithAReason)
{
    TempDir dir;
    std::string bin = dir.Write("app.bin", "hello");
    std::string md5 = dir.Write("app.md5", kDigest);
    std::string huge = dir.File("huge.md5");
    // Growing the file to 512 MiB leaves a valid digest at its start with zero bytes behind it, so
    // the refusal has to come from the size and not from the content.
    std::filesystem::resize_file(dir.Write("huge.md5", kDigest), 512u << 20);
    // A FIFO with no writer in the BIN file's place would hold an ordinary open for good.
    const std::string fifo = dir.File("fifo.bin");
    // The check has to notice the file type without waiting for a writer, otherwise this case
    // would never return.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string bin, md5;
        Md5CheckResult result;
        // Part of the expected detail text; a match anywhere in it is enough, so paths and other
        // wording around it may vary.
        const char* reason;
    };
    const Case cases[] = {
        {"checksum file is a folder", bin, dir.Path().string(), Md5CheckResult::Md5FileOpenFailed, "is not a file"},
        {"checksum file missing", bin, dir.File("none.md5"), Md5CheckResult::Md5FileOpenFailed, "No such file"},
        {"checksum file too large", bin, huge, Md5CheckResult::Md5FileOpenFailed, "larger than a checksum file"},
        {"BIN file is a folder", dir.Path().string(), md5, Md5CheckResult::DigestFailed, "is a folder"},
        {"BIN file is a FIFO", fifo, md5, Md5CheckResult::DigestFailed, "is a FIFO, not a regular file"},
        {"BIN file missing", dir.File("none.bin"), md5, Md5CheckResult::DigestFailed, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a child whose memory is bounded: reading the huge file whole would end it.
        int result = testing::RunInChild({false, -1, 64l << 20}, [&] {
            // The detail is passed by pointer and is optional, as the calls without it in the
            // other tests show.
            std::string detail;
            Md5CheckResult got = CheckMd5(c.bin, c.md5, &detail);
            // 0 means that both the result and the reason are right. Otherwise the number is the
            // result received plus 1, so that a result whose value is 0 cannot pass for success. A
            // right result with the wrong reason also ends up here as a failure.
            return got == c.result && detail.find(c.reason) != std::string::npos ? 0 : 1 + static_cast<int>(got);
        });
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
}  // namespace corv::fota
