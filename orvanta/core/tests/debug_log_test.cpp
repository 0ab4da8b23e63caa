/*
 * Drives the debug log through a LogWriter and compares the raw bytes that come out with a
 * timestamp pattern followed by an expected tail. Each test points the writer at a path in a fresh
 * temporary directory, or switches its mode to send the text to a standard stream instead. The
 * narrow and the wide call take the same writer, so one object can be reused for both and its file
 * and mode changed between calls. Size limit, cut length, line-break handling and concurrent use
 * are checked this way.
 */
#include "orvanta/core/debug_log.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <regex>
#include <sstream>
#include <thread>

namespace corv {
namespace {

using test::ReadFile;
using test::TempDir;

// "[Corvane]-[Thu Mar  7 09:05:02 2024 ] :" : the ctime text with its line end turned into a blank.
const std::string kPrefix = R"(\[Corvane\]-\[\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4} \] :)";

TEST(DebugLog, WritesOneLinePerMessage)
{
    // The message is passed as the format string, so only the first row consumes the extra
    // argument; the others hold no conversion and ignore it. CR and LF inside a message each turn
    // into a blank, hence the two blanks in "inner  break", while a CR LF at the very end stays.
    struct Row {
        std::string message;
        std::string expectedTail;  // after the prefix
    } rows[] = {
        {"[SerialPort][send]: %s\n", "\\[SerialPort\\]\\[send\\]: AT\\+STGR=1\n"},
        {"inner\r\nbreak", "inner  break"},
        {"ends with CR LF\r\n", "ends with CR LF\r\n"},
        {std::string(600, 'x'), std::string(511, 'x')},  // cut to 511 characters
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message.substr(0, 40));
        TempDir dir;
        LogWriter w;
        w.file = dir / "corvane_log.txt";
        LogMessage(&w, r.message.c_str(), "AT+STGR=1");
        EXPECT_NE(w.lastTime, 0);
        std::string text = ReadFile(w.file);
        // regex_match has to cover the whole file, so a second line or a stray byte fails too. The
        // tail is itself a pattern, which is why the first row escapes its brackets and plus sign.
        EXPECT_TRUE(std::regex_match(text, std::regex(kPrefix + r.expectedTail))) << text;
    }
}

TEST(DebugLog, StartsOverOncePastOneMebibyte)
{
    TempDir dir;
    LogWriter w;
    w.file = dir / "corvane_log.txt";
    // The file begins at exactly the limit. The first call still appends, which pushes the size
    // over it, and only the second call finds the file too large and starts it over.
    test::WriteFile(w.file, std::string(kDebugLogLimit, 'o'));
    LogMessage(&w, "first\n");
    std::string text = ReadFile(w.file);
    ASSERT_GT(text.size(), static_cast<std::size_t>(kDebugLogLimit)) << "exactly 1 MiB still gets the line";
    LogMessage(&w, "second\n");
    text = ReadFile(w.file);
    EXPECT_TRUE(std::regex_match(text, std::regex(kPrefix + "second\n"))) << text.substr(0, 80);
}

TEST(DebugLog, ModesAndAnUnwritableFile)
{
    TempDir dir;
    LogWriter w;
    // None of these parent folders exist, and the log must not create them.
    w.file = dir / "no" / "such" / "folder" / "log.txt";
    LogMessage(&w, "dropped");  // nothing to write to: no crash, nothing created
    EXPECT_FALSE(std::filesystem::exists(w.file));

    w.file = dir / "log.txt";
    w.mode = 3;
    LogMessage(&w, "nowhere");
    EXPECT_FALSE(std::filesystem::exists(w.file));

    w.mode = 1;
    testing::internal::CaptureStdout();
    LogMessage(&w, "to stdout %d\n", 7);
    EXPECT_TRUE(std::regex_match(testing::internal::GetCapturedStdout(), std::regex(kPrefix + "to stdout 7\n")));
    // Both calls must return the same object, and its mode must still be 0, so a test in this
    // program that changed the shared writer would break the next line.
    EXPECT_EQ(GetLogWriter(), GetLogWriter());
    EXPECT_EQ(GetLogWriter()->mode, 0);
}

TEST(DebugLog, LinesFromManyThreadsNeverInterleave)
{
    TempDir dir;
    LogWriter w;
    w.file = dir / "corvane_log.txt";
    std::vector<std::thread> threads;
    // The threads share w by reference but take t by value, because the loop variable moves on
    // while they start. All of them are joined before w is read or destroyed.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // 300 characters stay under the 511 cut, and one letter per thread makes a mixed line
            // visible. The 800 lines come to about 272,000 bytes, well below the limit, so the
            // file does not start over and lose lines.
            std::string body(300, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i)
                LogMessage(&w, "%s\n", body.c_str());
        });
    for (auto& th : threads)
        th.join();
    std::istringstream in(ReadFile(w.file));
    std::string line;
    int lines = 0;
    const std::regex one(kPrefix.substr(0, kPrefix.size()) + "(a{300}|b{300}|c{300}|d{300})");
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_TRUE(std::regex_match(line, one)) << line.substr(0, 80);
    }
    EXPECT_EQ(lines, 800);
}

// UTF-16LE bytes as UTF-8, by the C library's own converter.
std::string FromUtf16Le(const std::string& bytes)
{
    iconv_t cd = ::iconv_open("UTF-8", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no converter>";
    std::string in = bytes;
    // A two-byte UTF-16 unit becomes at most three bytes of UTF-8, so twice the input plus a
    // little is enough room.
    std::string out(bytes.size() * 2 + 16, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t left = in.size();
    std::size_t room = out.size();
    const std::size_t rc = ::iconv(cd, &src, &left, &dst, &room);
    ::iconv_close(cd);
    // Bytes left over mean the input ended in the middle of a character, which counts as a failure
    // as well.
    if (rc == static_cast<std::size_t>(-1) || left != 0)
        return "<not UTF-16LE>";
    // iconv lowers room by what it wrote, so the difference is the length of the result.
    out.resize(out.size() - room);
    return out;
}

// The wide twin: the same line, written as UTF-16 (characters beyond the 16-bit range as surrogate pairs),
// appended also to a file past the size at which the narrow one starts over.
TEST(DebugLog, WideLinesAreUtf16AndAppendedWhateverTheSize)
{
    TempDir dir;
    LogWriter w;
    w.file = dir / "corvane_log.txt";
    const std::string big(kDebugLogLimit + 10, 'o');
    test::WriteFile(w.file, big);
    LogMessageW(&w, L"\u6a21\u5757 %ls %d \U0001F600 inner\r\nbreak\r\n", L"AT+CSQ", 7);
    const std::string text = ReadFile(w.file);
    ASSERT_GT(text.size(), big.size()) << "the file was started over";
    EXPECT_EQ(text.substr(0, big.size()), big);
    const std::string line = text.substr(big.size());
    // The message's own bytes as UTF-16LE, written out by hand.
    static constexpr char kTail[] = "\x21\x6a\x57\x57 \0A\0T\0+\0C\0S\0Q\0 \0" "7\0 \0\x3d\xd8\x00\xde \0i\0n\0n\0e\0r\0 \0 \0"
                                    "b\0r\0e\0a\0k\0\r\0\n\0";
    // The explicit length keeps the embedded zero bytes, and the minus one drops only the
    // literal's own terminator. The literal is split before the 7 because "\07" would be read as
    // one octal escape.
    const std::string tail(kTail, sizeof kTail - 1);
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    EXPECT_TRUE(std::regex_match(FromUtf16Le(line),
                                 std::regex(kPrefix + "\u6a21\u5757 AT\\+CSQ 7 \U0001F600 inner  break\r\n")))
        << FromUtf16Le(line);

    // Cut to 511 characters like the narrow one; to standard output as UTF-8.
    w.mode = 1;
    // The cut counts characters, not bytes: 511 of these are 1022 bytes in UTF-8.
    const std::wstring longer(600, L'\u00e9');
    testing::internal::CaptureStdout();
    LogMessageW(&w, L"%ls", longer.c_str());
    const std::string shown = testing::internal::GetCapturedStdout();
    std::string expected;
    for (int i = 0; i < 511; ++i)
        expected += "\xc3\xa9";
    EXPECT_TRUE(std::regex_match(shown, std::regex(kPrefix + expected))) << shown.substr(0, 80);

    // Mode 2, the debugger output of old, is standard error, for both forms.
    w.mode = 2;
    testing::internal::CaptureStderr();
    LogMessage(&w, "narrow %d\n", 2);
    LogMessageW(&w, L"wide %d\n", 2);
    const std::string errors = testing::internal::GetCapturedStderr();
    // Both forms must arrive on the one stream, in call order and with the same prefix.
    EXPECT_TRUE(std::regex_match(errors, std::regex(kPrefix + "narrow 2\n" + kPrefix + "wide 2\n"))) << errors;
}

}  // namespace
}  // namespace corv
