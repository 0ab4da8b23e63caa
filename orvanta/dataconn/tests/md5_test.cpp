/*
 * Checks MD5 through three entry points: a whole string, the incremental CMD5 object and a file on
 * disk. String cases compare with fixed digests. CMD5 cases go through Update, Final and Digest in
 * that order and compare as lower-case hex. File cases write their content into a folder named
 * after the process, read it back through MD5File, which gives either a digest or an error with
 * code and text, and use the md5sum program as an independent reference.
 */
#include "platform/md5.h"
#include "orvanta/dataconn/tests/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace corv {
namespace {

struct DigestCase {
    std::string message;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
TEST(MD5String, MatchesTheRfc1321Suite)
{
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(MD5String(c.message), c.digest);
    }
}

// Lengths around the padding: 55 still fits the bit count in the last block, 56 needs another block.
TEST(MD5String, PaddingBoundaries)
{
    // Padding adds one marker octet and an eight-octet bit count. 55 + 1 + 8 = 64 fills one block
    // exactly, and 56 + 1 + 8 = 65 spills over. At 63 the marker takes the last octet of the
    // block, at 64 the padding starts a block of its own, and at 65 one message octet is carried
    // into the second block.
    const DigestCase cases[] = {
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.message.size());
        EXPECT_EQ(MD5String(c.message), c.digest);
    }
}

TEST(MD5String, CountsEmbeddedZeroOctets)
{
    // The explicit length 3 matters: built from the bare literal, the string would end at the zero
    // octet and hold only "a".
    EXPECT_EQ(MD5String(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}

// Feeding the message in two pieces, cut anywhere, gives the digest of one piece.
TEST(CMD5, UpdateInPiecesEqualsOneUpdate)
{
    std::string message;
    // The step 7 is odd, so octet values repeat only after 256 steps and all 200 differ. A lost,
    // doubled or misplaced octet therefore changes the message.
    for (int i = 0; i < 200; ++i)
        message += char(i * 7 + 3);
    const std::string whole = MD5String(message);
    // Both ends are included, so cuts 0 and 200 make one Update empty. Cuts 64, 128 and 192 fall
    // exactly on block boundaries.
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        SCOPED_TRACE(cut);
        CMD5 md5;
        md5.Update(message.data(), cut);
        md5.Update(message.data() + cut, message.size() - cut);
        md5.Final();
        EXPECT_EQ(MD5DigestToHex(md5.Digest()), whole);
    }
}

TEST(CMD5, InitAfterFinalStartsAFreshMessage)
{
    CMD5 md5;
    md5.Update("junk", 4);
    md5.Final();
    // Init has to drop both the finished state and the four octets of "junk"; the digest expected
    // below is the one of "abc" alone.
    md5.Init();
    md5.Update("abc", 3);
    md5.Final();
    EXPECT_EQ(MD5DigestToHex(md5.Digest()), "900150983cd24fb0d6963f7d28e17f72");
}

class MD5FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // folders, which matters because TearDown deletes the whole folder.
        m_dir = std::filesystem::temp_directory_path() / ("corv_md5_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& content)
    {
        std::string path = (m_dir / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path goes to a reader. Binary mode keeps the octets unchanged.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(MD5FileTest, EmptyFileGivesTheEmptyMessageDigest)
{
    auto digest = MD5File(Write("empty.bin", ""));
    ASSERT_TRUE(digest.ok()) << digest.error().text;
    EXPECT_EQ(*digest, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(MD5FileTest, UnreadableFilesAreErrorsNotDigests)
{
    // The folder exists and only the file is absent, so the code must be the plain errno value
    // ENOENT, and the text must name the file.
    auto missing = MD5File((m_dir / "missing.bin").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_NE(missing.error().text.find("missing.bin"), std::string::npos);

    // A folder, a FIFO with no writer and a device are refused unread with what they are, at once (the FIFO
    // would hold an ordinary open for good, the device would be read without end); none passes for a file.
    const std::string fifo = (m_dir / "fifo.bin").string();
    // An assertion, because without the FIFO its row below would meet a missing path instead of a
    // FIFO.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* kind;
    } refused[] = {{m_dir.string(), "is a folder"}, {fifo, "is a FIFO"}, {"/dev/zero", "is a device"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        auto digest = MD5File(c.path);
        ASSERT_FALSE(digest.ok());
        EXPECT_EQ(digest.error().text, c.path + " " + c.kind + ", not a regular file; it was not read");
    }
}

TEST_F(MD5FileTest, RandomSizedFilesAgreeWithMd5sum)
{
    if (!test::ProgramAvailable("md5sum"))
        GTEST_SKIP() << "md5sum not installed";

    // A fixed seed repeats the same number sequence on each run, so a failing size can be
    // reproduced.
    std::mt19937 random(20240611);
    // Sizes around the 64-octet block and around 1024, one just above 4096, then eight random ones
    // of up to 3 MiB inclusive.
    std::vector<std::size_t> sizes = {0, 1, 55, 56, 63, 64, 65, 1023, 1024, 1025, 4096 + 7};
    std::uniform_int_distribution<std::size_t> anySize(0, 3 << 20);
    for (int i = 0; i < 8; ++i)
        sizes.push_back(anySize(random));

    std::vector<std::string> argv = {"md5sum"};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::string content(sizes[i], '\0');
        for (char& c : content)
            c = char(random());
        // Named by index, not by size, so two equal random sizes still get separate files.
        std::string name = std::to_string(i);
        name += ".bin";
        paths.push_back(Write(name, content));
        argv.push_back(paths.back());
    }

    // One md5sum run covers all 19 files. It prints a line per argument in argument order, so line
    // i belongs to paths[i].
    auto run = test::RunProgram(argv, 30s);
    ASSERT_TRUE(run.started && !run.timedOut && run.exitCode == 0);
    std::istringstream lines(run.output);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        // Extraction splits at white space, giving digest then path; this relies on a temporary
        // folder path without blanks. Comparing the path first stops the test if lines and files
        // get out of step.
        std::string expected, path;
        lines >> expected >> path;
        ASSERT_EQ(path, paths[i]);
        auto digest = MD5File(paths[i]);
        ASSERT_TRUE(digest.ok()) << digest.error().text;
        EXPECT_EQ(*digest, expected);
    }
}

}  // namespace
}  // namespace corv
