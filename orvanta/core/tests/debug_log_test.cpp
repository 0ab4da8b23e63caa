#include "orvanta/core/debug_log.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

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
        EXPECT_TRUE(std::regex_match(text, std::regex(kPrefix + r.expectedTail))) << text;
    }
}

TEST(DebugLog, StartsOverOncePastOneMebibyte)
{
    TempDir dir;
    LogWriter w;
    w.file = dir / "corvane_log.txt";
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
    EXPECT_EQ(GetLogWriter(), GetLogWriter());
    EXPECT_EQ(GetLogWriter()->mode, 0);
}

TEST(DebugLog, LinesFromManyThreadsNeverInterleave)
{
    TempDir dir;
    LogWriter w;
    w.file = dir / "corvane_log.txt";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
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

}  // namespace
}  // namespace corv
