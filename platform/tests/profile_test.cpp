#include "platform/profile.h"
#include "platform/tests/refused_paths.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace corv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const char* const kSample =
    "; settings written by hand\r\n"
    "[Port]\r\n"
    "Name = COM3 \r\n"
    "Quoted=\"  spaced value  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "Baud=115200\r\n"
    "Negative=-12\r\n"
    "Lead=42abc\r\n"
    "Word=abc\r\n"
    "Hex=0x1F\r\n"
    "Blank=   \r\n"
    "name=second occurrence\r\n"
    "\r\n"
    "[ Other ]\r\n"
    "Key=v2\r\n"
    "[port]\r\n"
    "Late=from a repeated section\r\n";

TEST(Profile, ReadsStringsWithThePlatformRules)
{
    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    } rows[] = {
        {"Port", "Name", "COM3"},                     // blanks around key and value dropped
        {"PORT", "name", "COM3"},                     // case of section and key ignored; first key wins
        {"Port", "Quoted", "  spaced value  "},       // matching quotes stripped, inner blanks kept
        {"Port", "Single", "x"},
        {"Port", "Half", "\"open"},                   // an unmatched quote stays
        {"Port", "Empty", ""},                        // present but empty is not the default
        {"Other", "Key", "v2"},                       // blanks inside the brackets dropped
        {"Port", "Missing", "<default>"},
        {"Nowhere", "Name", "<default>"},
        {"Port", "Late", "<default>"},                // only the first section of a name is read
        {"Port", "; settings written by hand", "<default>"},
    };
    TempDir dir;
    WriteFile(dir / "a.ini", kSample);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.section << "/" << r.key);
        EXPECT_EQ(ReadProfileString(dir / "a.ini", r.section, r.key, "<default>"), r.expected);
    }
    EXPECT_EQ(ReadProfileString(dir / "missing.ini", "Port", "Name", "<default>"), "<default>");
}

TEST(Profile, ReadsIntegersFromLeadingDigits)
{
    struct Row {
        const char* key;
        int expected;
    } rows[] = {
        {"Baud", 115200}, {"Negative", -12}, {"Lead", 42}, {"Word", 0},  // no digits: 0, not the default
        {"Hex", 31},      {"Empty", 77},     {"Blank", 77}, {"Missing", 77},
    };
    TempDir dir;
    WriteFile(dir / "a.ini", kSample);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(ReadProfileInt(dir / "a.ini", "port", r.key, 77), r.expected);
    }
    EXPECT_EQ(ReadProfileInt(dir / "missing.ini", "Port", "Baud", 9600), 9600);
    EXPECT_EQ(ParseProfileInt("  +7 "), 7);
    EXPECT_EQ(ParseProfileInt("0x"), 0);
    EXPECT_EQ(ParseProfileInt("4294967295"), -1);  // wraps as the 32-bit reader does
}

TEST(Profile, WritingKeepsTheRestOfTheFile)
{
    TempDir dir;
    auto file = dir / "a.ini";
    WriteFile(file, kSample);

    ASSERT_TRUE(WriteProfileString(file, "PORT", "BAUD", "9600"));       // existing key, other case
    ASSERT_TRUE(WriteProfileString(file, "other", "Added", "1"));         // new key in a section
    ASSERT_TRUE(WriteProfileString(file, "New Section", "K", "\"q\""));   // new section

    std::string text = ReadFile(file);
    EXPECT_NE(text.find("; settings written by hand\r\n"), std::string::npos);
    EXPECT_NE(text.find("Baud=9600\r\n"), std::string::npos) << "the key keeps the file's spelling";
    EXPECT_NE(text.find("Key=v2\r\nAdded=1\r\n[port]"), std::string::npos) << text;
    EXPECT_NE(text.find("[New Section]\r\nK=\"q\"\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
    EXPECT_EQ(ReadProfileInt(file, "Port", "Baud", 0), 9600);
    EXPECT_EQ(ReadProfileString(file, "new section", "k", ""), "q");
    EXPECT_EQ(ReadProfileString(file, "Port", "Lead", ""), "42abc");
}

// Each line keeps its own line end: a file read and written back is the same file, and a value set in it
// changes that value only. The last two rows were found by the settings-file fuzz target.
TEST(Profile, LineEndsSurviveReadAndWrite)
{
    struct Row {
        const char* what;
        std::string text;
        std::string written;  // after Set("a", "new", "1")
    };
    const Row rows[] = {
        {"mixed line ends", "[a]\nk=v\r\nx=y\n", "[a]\nk=v\r\nx=y\nnew=1\n"},
        {"no line end at the end", "[a]\r\nk=v", "[a]\r\nk=v\r\nnew=1"},
        {"a lone CR ends the file", "[a]\r\nk=v\r", "[a]\r\nk=v\r\nnew=1\r"},
        {"a CR left inside the last line", "[b]\n[a\r\r", "[b]\n[a\r\r\n[a]\nnew=1\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProfileFile p = ProfileFile::Parse(row.text);
        EXPECT_EQ(p.Text(), row.text);
        EXPECT_EQ(p.Get("a", "k", "-"), ProfileFile::Parse(row.text).Get("a", "k", "-"));
        ASSERT_TRUE(p.Set("a", "new", "1"));
        EXPECT_EQ(p.Text(), row.written);
        ProfileFile again = ProfileFile::Parse(p.Text());
        EXPECT_EQ(again.Get("a", "new", ""), "1");
        EXPECT_EQ(again.Get("a", "k", "-"), p.Get("a", "k", "-"));
        EXPECT_EQ(again.Sections(), p.Sections());
    }
    // Changing a value keeps its line's end.
    ProfileFile p = ProfileFile::Parse("[a]\nk=v\r\nx=y\r");
    ASSERT_TRUE(p.Set("a", "k", "w"));
    ASSERT_TRUE(p.Set("a", "x", "z"));
    EXPECT_EQ(p.Text(), "[a]\nk=w\r\nx=z\r");
}

TEST(Profile, WritingCreatesTheFileAndRoundTrips)
{
    TempDir dir;
    auto file = dir / "sub" / "new.ini";
    ASSERT_TRUE(WriteProfileString(file, "S", "A", "1"));
    ASSERT_TRUE(WriteProfileString(file, "S", "B", " padded "));
    ASSERT_TRUE(WriteProfileString(file, "T", "A", "x=y"));
    EXPECT_EQ(ReadFile(file), "[S]\nA=1\nB= padded \n[T]\nA=x=y\n");

    auto loaded = ProfileFile::Load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Sections(), (std::vector<std::string>{"S", "T"}));
    EXPECT_EQ(loaded->Keys("s"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(loaded->Get("T", "a", ""), "x=y");
    ASSERT_TRUE(loaded->SetInt("S", "A", -5));
    ASSERT_TRUE(loaded->Save());
    EXPECT_EQ(ReadProfileInt(file, "S", "A", 0), -5);
}

// The first save of a settings file makes it appear under its name whole: a kill during the write leaves no
// partial file there. The folder's events show every way the name came to hold something; the file gets the
// mode a plain creation gives under the umask.
TEST(Profile, FirstSaveAppearsWholeWithTheUmaskMode)
{
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const auto file = dir / "Config.ini";
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);

        ProfileFile p(file);
        ASSERT_TRUE(p.Set("SET", "Big", std::string(512 * 1024, 'x')));
        ASSERT_TRUE(p.Set("SET", "Last", "1"));
        const mode_t old = ::umask(mask);
        const auto saved = p.Save();
        ::umask(old);
        ASSERT_TRUE(saved) << saved.error().text;
        EXPECT_EQ(ReadFile(file), p.Text());
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

        std::vector<std::string> seen;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && std::strcmp(e->name, "Config.ini") == 0)
                    seen.push_back(e->mask & IN_MOVED_TO ? "moved in" : e->mask & IN_CREATE ? "created" : "written");
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        ::close(watch);
        EXPECT_EQ(seen, std::vector<std::string>{"moved in"});
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "a temporary was left";
    }
    // A link to a settings file not made yet stays a link: the file it names is created.
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_symlink("real/Config.ini", dir / "Config.ini");
    ProfileFile p(dir / "Config.ini");
    ASSERT_TRUE(p.Set("SET", "K", "v"));
    ASSERT_TRUE(p.Save());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Config.ini"));
    EXPECT_EQ(ReadFile(dir / "real" / "Config.ini"), "[SET]\nK=v\n");
}

TEST(Profile, RejectsNamesAndValuesThatWouldBreakTheFile)
{
    struct Row {
        const char* section;
        const char* key;
        const char* value;
    } rows[] = {
        {"", "K", "v"},   {"S]", "K", "v"}, {"S", "", "v"},       {"S", "a=b", "v"},
        {"S", "K", "line\nbreak"}, {"S", "K", "cr\r"}, {"S\n", "K", "v"},
    };
    TempDir dir;
    auto file = dir / "a.ini";
    WriteFile(file, "[S]\nK=old\n");
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.section << "/" << r.key << "/" << r.value);
        auto st = WriteProfileString(file, r.section, r.key, r.value);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().kind, ErrorKind::InvalidArgument);
    }
    EXPECT_EQ(ReadFile(file), "[S]\nK=old\n");
}

TEST(Profile, UnreadableFileIsAnErrorForLoadAndTheDefaultForReads)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_FALSE(ProfileFile::Load(dir / "folder.ini"));
    EXPECT_EQ(ReadProfileString(dir / "folder.ini", "S", "K", "d"), "d");
    EXPECT_FALSE(WriteProfileString(dir / "folder.ini", "S", "K", "v"));
}

TEST(Profile, SpecialAndHugeFilesAreRefusedAtOnceAndLeftAlone)
{
    for (const test::RefusedPathCase& c : test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "Config.ini";
        ASSERT_TRUE(test::MakeRefusedPath(file, c.kind));
        const std::string before = test::DescribePath(file);

        // A FIFO without a writer would block open() for ever; /dev/zero would be read without end.
        auto loaded = ProfileFile::Load(file);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, ErrorKind::Malformed);
        EXPECT_NE(loaded.error().text.find(file.string()), std::string::npos) << loaded.error().text;
        EXPECT_EQ(ReadProfileString(file, "SET", "IP1", "d"), "d");
        EXPECT_EQ(ReadProfileInt(file, "SET", "IP1", -1), -1);

        // Neither a key written to it nor the defaults a program fell back to replace it.
        EXPECT_FALSE(WriteProfileString(file, "SET", "IP1", "1"));
        ProfileFile defaults(file);
        ASSERT_TRUE(defaults.Set("SET", "IP1", "1"));
        auto saved = defaults.Save();
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().text.find("left as it is"), std::string::npos) << saved.error().text;
        EXPECT_EQ(test::DescribePath(file), before);
    }
    // The bound itself: a file of exactly kMaxProfileBytes is read, one byte more is not.
    TempDir dir;
    const auto file = dir / "big.ini";
    WriteFile(file, "[S]\nK=v\n" + std::string(kMaxProfileBytes - 8, ';'));
    EXPECT_EQ(ReadProfileString(file, "S", "K", "d"), "v");
    WriteFile(file, "[S]\nK=v\n" + std::string(kMaxProfileBytes - 7, ';'));
    EXPECT_EQ(ReadProfileString(file, "S", "K", "d"), "d");
}

std::string Numbered(char prefix, int n)
{
    std::string s(1, prefix);
    s += std::to_string(n);
    return s;
}

TEST(Profile, ConcurrentWritersKeepEveryValue)
{
    TempDir dir;
    auto file = dir / "a.ini";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                (void)WriteProfileString(file, Numbered('T', t), Numbered('K', i), std::to_string(i));
        });
    for (auto& th : threads)
        th.join();
    auto p = ProfileFile::Load(file);
    ASSERT_TRUE(p);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(p->Keys(Numbered('T', t)).size(), 25u);
}

}  // namespace
}  // namespace corv
