#include "orvanta/core/data_log.h"
#include "platform/write_signals.h"
#include "platform/tests/refused_paths.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <csignal>
#include <future>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace corv {
namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class DataLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        fields.clear();
        failures.clear();
        char tmpl[] = "/tmp/corv-datalog-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "param");
        fs::create_directories(root / "logs");
        clock.SetWall(sys_days{year{2024} / 3 / 5} + 14h + 7min + 9s);
        log = std::make_unique<DataLogFiles>(root / "param", root / "userdata", clock);
        log->onLogField = [this](const std::string& text) { fields.push_back(text); };
        log->onCreateFailed = [this](std::string_view message, const Error& error) {
            failures.push_back(std::string(message) + " | " + error.text);
        };
        DataLogSettings s;
        s.savelog = 1;
        s.logpath = (root / "logs").string();
        log->SetSettings(s);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path Logs(const std::string& name) const { return root / "logs" / name; }
    std::string LastName() const { return ReadFile(root / "param" / "tempfile_log.txt"); }

    fs::path root;
    FakeClock clock;
    std::unique_ptr<DataLogFiles> log;
    std::vector<std::string> fields;
    std::vector<std::string> failures;
};

TEST_F(DataLogTest, SizeLimitBoundary)
{
    // 10 bytes below the limit: a 10-byte text still fits (the sum is not greater), an 11-byte one does not.
    const struct {
        std::size_t textSize;
        bool sameFile;
    } cases[] = {{10, true}, {11, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textSize);
        const std::string name = "moduletest_20240101000000.txt";
        WriteFile(Logs(name), std::string(49990, 'x'));
        WriteFile(root / "param" / "tempfile_log.txt", name);
        log->SelectDataLogFile();
        ASSERT_EQ(log->DataLogPath(), Logs(name).string());

        log->WriteDataLog(std::string(c.textSize, 'y'));
        if (c.sameFile) {
            EXPECT_EQ(log->DataLogPath(), Logs(name).string());
            EXPECT_EQ(fs::file_size(Logs(name)), 50000u);
        } else {
            EXPECT_EQ(log->DataLogPath(), Logs("moduletest_20240305140709.txt").string());
            EXPECT_EQ(ReadFile(Logs("moduletest_20240305140709.txt")), std::string(11, 'y'));
            EXPECT_EQ(fs::file_size(Logs(name)), 49990u);
            EXPECT_EQ(LastName(), "moduletest_20240305140709.txt");
        }
        fs::remove(Logs("moduletest_20240305140709.txt"));
    }
}

TEST_F(DataLogTest, FilesStartedInTheSameSecondNeverShareANameOrEmptyEachOther)
{
    log->Settings().logfilesize_limited = 1;  // every text starts a new file
    log->WriteDataLog("one");
    log->WriteDataLog("two");
    log->WriteDataLog("three");
    EXPECT_EQ(ReadFile(Logs("moduletest_20240305140709.txt")), "one");
    EXPECT_EQ(ReadFile(Logs("moduletest_20240305140709-2.txt")), "two");
    EXPECT_EQ(ReadFile(Logs("moduletest_20240305140709-3.txt")), "three");

    // A suffixed name still continues on the next run: the part before its last underscore is the prefix.
    DataLogFiles next(root / "param", root / "userdata", clock);
    next.SetSettings(log->Settings());
    next.Settings().logfilesize_limited = 50000;
    next.SelectDataLogFile();
    EXPECT_EQ(next.DataLogPath(), Logs("moduletest_20240305140709-3.txt").string());
    next.WriteDataLog("+more");
    EXPECT_EQ(ReadFile(Logs("moduletest_20240305140709-3.txt")), "three+more");
}

TEST_F(DataLogTest, ALimitOfZeroOrLessNeverStartsAFilePerText)
{
    for (std::int32_t limit : {0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(limit);
        log->Settings().logfilesize_limited = limit;
        log->WriteDataLog("one");
        const std::string first = log->DataLogPath();
        log->WriteDataLog("two");
        log->WriteDataLog("three");
        EXPECT_EQ(log->DataLogPath(), first);
        EXPECT_EQ(ReadFile(first), "onetwothree");
        fs::remove(first);
    }
}

TEST_F(DataLogTest, StartContinuesOrStartsNewFromTheLastNameFile)
{
    const struct {
        const char* name;
        const char* lastName;   // content of tempfile_log.txt; null: no such file
        bool lastFileExists;
        std::string expectedFile;  // current file after the start; empty: none chosen
        std::string expectedContent;
    } cases[] = {
        {"same prefix: continued unchanged", "moduletest_20240101000000.txt", true, "moduletest_20240101000000.txt",
         "old"},
        {"prefix changed: new file", "other_20240101000000.txt", true, "moduletest_20240305140709.txt", ""},
        {"named file vanished: made again, empty", "moduletest_20240101000000.txt", false,
         "moduletest_20240101000000.txt", ""},
        {"no underscore: none chosen", "plainname.txt", true, "", ""},
        {"no last-name file: none chosen", nullptr, false, "", ""},
        {"a path in the last-name file is not followed", "../moduletest_1.txt", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.lastName)
            WriteFile(root / "param" / "tempfile_log.txt", std::string(c.lastName) + "\r\n");
        if (c.lastFileExists)
            WriteFile(Logs(c.lastName), "old");

        log->SelectDataLogFile();
        EXPECT_TRUE(failures.empty());
        if (c.expectedFile.empty()) {
            EXPECT_EQ(log->DataLogPath(), "");
            EXPECT_FALSE(fs::exists(root / "moduletest_1.txt"));
            // The first text then starts a new file rather than being lost.
            log->WriteDataLog("text");
            EXPECT_EQ(ReadFile(Logs("moduletest_20240305140709.txt")), "text");
        } else {
            EXPECT_EQ(log->DataLogPath(), Logs(c.expectedFile).string());
            EXPECT_EQ(ReadFile(Logs(c.expectedFile)), c.expectedContent);
            EXPECT_EQ(LastName(), c.expectedFile);
            ASSERT_FALSE(fields.empty());
            EXPECT_EQ(fields.back(), " Log file: " + Logs(c.expectedFile).string());
        }
    }
}

TEST_F(DataLogTest, ALastNameFileThatIsNoSmallFileNamesNoneAndIsLeftAlone)
{
    for (const test::RefusedPathCase& c : test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const fs::path lastName = root / "param" / "tempfile_log.txt";
        ASSERT_TRUE(test::MakeRefusedPath(lastName, c.kind));
        const std::string before = test::DescribePath(lastName);
        // A FIFO here blocked the start of logging for ever.
        log->SelectDataLogFile();
        EXPECT_EQ(log->DataLogPath(), "");
        log->WriteDataLog("text");
        EXPECT_EQ(ReadFile(Logs("moduletest_20240305140709.txt")), "text");
        EXPECT_EQ(test::DescribePath(lastName), before);
    }
}

TEST_F(DataLogTest, ACurrentFileThatIsNoRegularFileIsLeftAloneAndANewOneTakesTheTexts)
{
    const std::string name = "moduletest_20240101000000.txt";
    const struct {
        const char* name;
        test::RefusedPath kind;
        const char* kindName;
        bool afterTheStart;  // put in the file's place after the start chose the file, before the first text
    } cases[] = {
        {"FIFO", test::RefusedPath::Fifo, "a FIFO", false},
        {"link to a FIFO", test::RefusedPath::LinkToFifo, "a FIFO", false},
        {"FIFO put in its place after the start", test::RefusedPath::Fifo, "a FIFO", true},
        {"link to a device", test::RefusedPath::LinkToDevice, "a device", false},
        {"folder", test::RefusedPath::Folder, "a folder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const fs::path named = Logs(name);
        WriteFile(root / "param" / "tempfile_log.txt", name);
        if (c.afterTheStart)
            WriteFile(named, "old");
        else
            ASSERT_TRUE(test::MakeRefusedPath(named, c.kind));
        log->Settings().logfilesize_limited = 1 << 20;
        log->SetBatched(true);
        log->SelectDataLogFile();
        if (c.afterTheStart) {
            ASSERT_EQ(log->DataLogPath(), named.string());
            fs::remove(named);
            ASSERT_TRUE(test::MakeRefusedPath(named, c.kind));
        }
        const std::string before = test::DescribePath(named);

        // More than a pipe holds, texts flushed one by one as the data view does: a log that wrote into the
        // FIFO would wait for a reader for ever.
        std::string expected;
        for (int i = 0; i < 100; ++i)
            expected += std::string(999, static_cast<char>('a' + i % 26)) + "\n";
        auto writing = std::async(std::launch::async, [&] {
            for (std::size_t at = 0; at < expected.size(); at += 1000) {
                log->WriteDataLog(std::string_view(expected).substr(at, 1000));
                log->FlushDataLog();
            }
        });
        if (writing.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the log waits on " << named;
            // Drained, so that the writing ends and the test goes on to its other cases.
            const int fd = ::open(named.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char buffer[65536];
            while (writing.wait_for(10ms) != std::future_status::ready)
                (void)!::read(fd, buffer, sizeof buffer);
            ::close(fd);
        }
        writing.get();

        const fs::path started = Logs("moduletest_20240305140709.txt");
        EXPECT_EQ(log->DataLogPath(), started.string());
        const std::string taken = ReadFile(started);
        EXPECT_EQ(taken.size(), expected.size());
        EXPECT_TRUE(taken == expected);
        EXPECT_EQ(LastName(), started.filename().string());
        ASSERT_FALSE(fields.empty());
        EXPECT_EQ(fields.back(), " Log file: " + started.string());
        EXPECT_EQ(failures, std::vector<std::string>{DataLogNotRegularText(named) + " | " + named.string() + " is " +
                                                     c.kindName + ", not a regular file"});
        EXPECT_EQ(test::DescribePath(named), before);
        if (c.kind == test::RefusedPath::Fifo || c.kind == test::RefusedPath::LinkToFifo) {
            const int fd = ::open(named.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char byte = 0;
            EXPECT_LE(::read(fd, &byte, 1), 0) << "the FIFO was written";
            ::close(fd);
        }
    }
}

TEST_F(DataLogTest, CurrentFileRemovedDuringTheRunStartsANewOne)
{
    log->WriteDataLog("a");
    const std::string first = log->DataLogPath();
    fs::remove(first);
    clock.Advance(2s);
    log->WriteDataLog("b");
    EXPECT_EQ(log->DataLogPath(), Logs("moduletest_20240305140711.txt").string());
    EXPECT_EQ(ReadFile(log->DataLogPath()), "b");
}

TEST_F(DataLogTest, BatchedTextsReachTheFileOnFlushAndStillRollOverAtTheLimit)
{
    log->Settings().logfilesize_limited = 20;
    log->SetBatched(true);
    log->WriteDataLog("0123456789");
    log->WriteDataLog("abcdefghij");  // exactly at the limit: same file
    const std::string first = log->DataLogPath();
    EXPECT_EQ(ReadFile(first), "");
    log->WriteDataLog("x");  // past it: the gathered texts go to the first file, "x" starts the next
    log->FlushDataLog();
    EXPECT_EQ(ReadFile(first), "0123456789abcdefghij");
    EXPECT_EQ(log->DataLogPath(), Logs("moduletest_20240305140709-2.txt").string());
    EXPECT_EQ(ReadFile(log->DataLogPath()), "x");

    log->WriteDataLog("y");
    fs::remove(log->DataLogPath());
    log->FlushDataLog();  // the file went while "y" waited: it starts a new one (the freed name is free again)
    ASSERT_TRUE(fs::exists(log->DataLogPath()));
    EXPECT_EQ(ReadFile(log->DataLogPath()), "y");
}

TEST_F(DataLogTest, NewFilesAreReadableByTheOwnerOnly)
{
    const mode_t old = umask(0);
    log->WriteDataLog("secret");
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(log->DataLogPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataLogTest, FolderWithTrailingSlashGivesSingleSeparators)
{
    log->Settings().logpath = (root / "logs").string() + "/";
    log->SelectDataLogFile();  // no last name yet: nothing chosen
    log->WriteDataLog("x");
    EXPECT_EQ(log->DataLogPath(), (root / "logs").string() + "/moduletest_20240305140709.txt");
    WriteFile(root / "param" / "tempfile_log.txt", "moduletest_20240305140709.txt");
    log->SelectDataLogFile();
    EXPECT_EQ(log->DataLogPath(), (root / "logs").string() + "/moduletest_20240305140709.txt");
}

TEST_F(DataLogTest, EmptyFolderMeansTheUserDataFolder)
{
    log->Settings().logpath.clear();
    log->WriteDataLog("x");
    EXPECT_EQ(log->DataLogPath(), (root / "userdata" / "moduletest_20240305140709.txt").string());
    EXPECT_EQ(ReadFile(log->DataLogPath()), "x");
}

// A folder that cannot be made turns logging off, as the message says: what is shown afterwards goes to no file,
// also once the folder appears, until the settings choose a file again.
TEST_F(DataLogTest, UnwritableFolderIsNamedAndLoggingStaysOffUntilTheSettingsChooseAgain)
{
    const fs::path folder = root / "nowhere";
    log->Settings().logpath = folder.string();
    WriteFile(root / "param" / "tempfile_log.txt", "other_20240101000000.txt");
    log->SelectDataLogFile();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].substr(0, failures[0].find(" | ")), std::string(kDataLogCreateFailed));
    // The path and the system's reason.
    EXPECT_NE(failures[0].find(folder.string() + "/moduletest_20240305140709.txt"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("No such file or directory"), std::string::npos) << failures[0];
    EXPECT_EQ(log->Settings().savelog, 0);
    EXPECT_EQ(log->DataLogOpen(), 0);
    EXPECT_EQ(log->DataLogPath(), "");
    EXPECT_EQ(fields.back(), "");

    log->WriteDataLog("first ");
    fs::create_directories(folder);
    clock.Advance(seconds(10));
    log->WriteDataLog("second ");
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_TRUE(fs::is_empty(folder)) << "logging went on";
    EXPECT_EQ(log->DataLogPath(), "");

    // Turned on again (the settings saved): the file starts with what is shown from then on.
    log->Settings().savelog = 1;
    log->SelectDataLogFile();
    log->WriteDataLog("third");
    ASSERT_EQ(fs::path(log->DataLogPath()).parent_path(), folder);
    EXPECT_EQ(ReadFile(log->DataLogPath()), "third");
    EXPECT_EQ(fields.back(), " Log file: " + log->DataLogPath());
    EXPECT_EQ(LastName(), fs::path(log->DataLogPath()).filename().string());
    EXPECT_EQ(failures.size(), 1u);
}

// The same for a failure met while writing, batched or not: the text that found no file and every text after
// it go nowhere; a folder still missing when the settings are saved again is told again.
TEST_F(DataLogTest, AFailureWhileWritingTurnsLoggingOffAndIsToldAgainWhenChosenAgain)
{
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched);
        failures.clear();
        const fs::path folder = root / (batched ? "batched" : "plain");
        log->Settings().savelog = 1;
        log->Settings().logpath = folder.string();
        log->SetBatched(batched);
        log->WriteDataLog("a");  // no current file: a new one is tried and fails
        log->FlushDataLog();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(log->Settings().savelog, 0);
        fs::create_directories(folder);
        log->WriteDataLog("b");
        log->FlushDataLog();
        EXPECT_TRUE(fs::is_empty(folder)) << "logging went on";

        fs::remove(folder);
        log->Settings().savelog = 1;
        WriteFile(root / "param" / "tempfile_log.txt", "moduletest_20240101000000.txt");
        log->SelectDataLogFile();
        EXPECT_EQ(failures.size(), 2u);
        EXPECT_EQ(log->Settings().savelog, 0);
        log->SetBatched(false);
    }
}

// While it is in force, this process may write no file past `bytes`: a write past it fails (EFBIG) as one
// into a full disk does. The process keeps the signal such a write raises from ending it as the program does,
// with the program's own call.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        KeepWriteSignalsFromEndingTheProgram();
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    bool Ok() const { return m_ok; }
    void Lift()
    {
        if (m_ok)
            (void)::setrlimit(RLIMIT_FSIZE, &m_old);
        m_ok = false;
    }

private:
    rlimit m_old{};
    bool m_ok = false;
};

// A file that refuses a text (a full disk): the failure is told once, with the file and the reason; the file
// keeps whole lines; no new file is started while it refuses them, also when the size limit or a text longer
// than the limit would start one; once it takes texts again they go into it, and the limit rolls over again.
TEST_F(DataLogTest, AFileThatRefusesTextsIsToldOnceAndContinuedOnceItTakesThemAgain)
{
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "each text at once");
        TearDown();
        SetUp();
        log->Settings().logfilesize_limited = 50;
        log->SetBatched(batched);
        const auto write = [&](const std::string& text) {
            log->WriteDataLog(text);
            log->FlushDataLog();
        };
        write("012345678\n");
        const std::string file = log->DataLogPath();
        FileSizeLimit full(25);
        ASSERT_TRUE(full.Ok());
        write("abcdefghi\n");  // 20 bytes: still taken
        // Batched, both go in one write: the first fits, of the second 2 bytes would, and they go again.
        log->WriteDataLog("AB\n");
        log->WriteDataLog("DEFGHI\n");
        log->FlushDataLog();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], DataLogWriteFailedText(file) + " | write " + file + ": File too large");
        EXPECT_NE(failures[0].find("moduletest_20240305140709.txt in " + (root / "logs").string()), std::string::npos);
        EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\n");

        write(std::string(39, 'L') + "\n");  // past the size limit
        write(std::string(59, 'X') + "\n");  // longer than the limit alone
        write("kl\n");  // 26 bytes
        EXPECT_EQ(failures.size(), 1u) << "told again";
        EXPECT_EQ(log->DataLogPath(), file);
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "logs"), fs::directory_iterator()), 1) << "a file added";
        EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\n");

        full.Lift();
        write("mor\n");
        EXPECT_EQ(log->DataLogPath(), file);
        EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\nmor\n");

        // A second outage after the file took texts again: told again, once, and the file cut back to its last
        // whole line each time (of "xyz1" 3 bytes would fit). A small text squeezed into the last bytes does
        // not end the outage.
        {
            FileSizeLimit fullAgain(30);
            ASSERT_TRUE(fullAgain.Ok());
            write("xyz1\n");
            ASSERT_EQ(failures.size(), 2u) << "the second outage was not told";
            EXPECT_EQ(failures[1], DataLogWriteFailedText(file) + " | write " + file + ": File too large");
            EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\nmor\n");
            // A line begun in the room left and refused at its end is cut back, which gives that room again.
            // Small texts that fill it, more bytes than the text refused, do not end the outage either: a
            // refused write would still be refused.
            write("abc");
            write("d\n");
            EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\nmor\n");
            write("o\n");
            // A text past the size limit once a short one fitted: the outage goes on, so no new file is
            // started (the full disk would refuse it too), the outage is not told again and the text is lost.
            write(std::string(34, 'W') + "\n");
            EXPECT_EQ(failures.size(), 2u) << "the same outage told again in a new file";
            EXPECT_EQ(log->DataLogPath(), file);
            EXPECT_EQ(std::distance(fs::directory_iterator(root / "logs"), fs::directory_iterator()), 1)
                << "a file added while the outage lasted";
            EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\nmor\no\n");
            write("p");
            write("q\n");
            EXPECT_EQ(failures.size(), 2u) << "small texts ended the outage while the file still refused";
            EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\nmor\no\n");
            write("o\n");
            write("uvwxy\n");
            EXPECT_EQ(failures.size(), 2u) << "told twice in one outage";
            EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\nmor\no\n");
        }
        write("agai\n");
        EXPECT_EQ(ReadFile(file), "012345678\nabcdefghi\nAB\nmor\no\nagai\n");
        EXPECT_EQ(failures.size(), 2u);
        clock.Advance(1s);
        write(std::string(29, 'n') + "\n");  // 64 bytes would pass the limit: the next file
        EXPECT_EQ(log->DataLogPath(), Logs("moduletest_20240305140710.txt").string());
        EXPECT_EQ(ReadFile(log->DataLogPath()), std::string(29, 'n') + "\n");
        EXPECT_EQ(failures.size(), 2u);
        log->SetBatched(false);
    }
}

// Room another hand gives the file (the user empties it) ends the outage at the next text the file takes: the
// room it had when it refused is not known any more. Its next failure is told again.
TEST_F(DataLogTest, AnOutageEndsOnceAnotherHandGaveTheFileRoom)
{
    log->WriteDataLog("0123456789\n");
    const std::string file = log->DataLogPath();
    FileSizeLimit full(15);
    ASSERT_TRUE(full.Ok());
    log->WriteDataLog("abcdefghi\n");
    ASSERT_EQ(failures.size(), 1u);
    fs::resize_file(file, 0);
    log->WriteDataLog("x\n");
    EXPECT_EQ(ReadFile(file), "x\n");
    log->WriteDataLog(std::string(20, 'y') + "\n");
    EXPECT_EQ(failures.size(), 2u) << "the outage after the room came was not told";
    EXPECT_EQ(ReadFile(file), "x\n");
}

// The module's lines reach the log in the blocks the port delivered them in. A line goes into the file whole
// or not at all: a failure cuts the file back to the end of its last whole line (also in the file the line
// began in before a size-limit roll-over, and in a file an earlier run left in the middle of a line), what is
// left of the lost line is dropped as it arrives, and the next line begins on a line of its own.
TEST_F(DataLogTest, ALineGoesIntoTheFileWholeOrNotAtAll)
{
    constexpr long kKeep = -2;  // the bound stays as it was
    constexpr long kRoom = -1;  // no bound: room again
    struct Step {
        std::string text;
        long bound = kKeep;  // from this text on, no file may grow past this many bytes
    };
    const struct {
        const char* name;
        std::string earlier;  // what the current file held at the start (a file of an earlier run)
        std::int32_t limit;
        std::vector<Step> steps;
        std::string file;     // the current file at the end
        std::string before;   // the file before it, when the limit started a new one
    } cases[] = {
        {"an echo in three blocks, the second refused", "OK\r\n", 50000,
         {{"AT+C", 9}, {"GMI"}, {"\r\r\n"}, {"OK\r\n"}, {"AT", kRoom}, {"I\r\r\n"}},
         "OK\r\nOK\r\nATI\r\r\n", ""},
        {"a block that ends one line and begins the next, refused in the second", "", 50000,
         {{"AAA"}, {"A\r\nBB", 9}, {"B\r\n"}, {"C\r\n", kRoom}},
         "AAAA\r\nC\r\n", ""},
        {"the tail of a lost echo, small enough to fit", "", 50000,
         {{"ERROR\r\n"}, {"AT+CGMR;AT+CSQ=", 11}, {"14\r\n"}, {"OK\r\n"}, {"x\r\n", kRoom}},
         "ERROR\r\nOK\r\nx\r\n", ""},
        {"a line the size limit carried into a new file", "", 12,
         {{"0123\r\n"}, {"4567"}, {"89"}, {"c\r\n", 1}, {"next\r\n", kRoom}},
         "next\r\n", "0123\r\n"},
        {"the last file of an earlier run ends in the middle of a line", "seen\r\nhalf a li", 50000,
         {{"ne\r\n", 16}, {"R\r\n", kRoom}},
         "seen\r\nR\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        log->Settings().logfilesize_limited = c.limit;
        const std::string name = "moduletest_20240101000000.txt";
        WriteFile(Logs(name), c.earlier);
        WriteFile(root / "param" / "tempfile_log.txt", name);
        log->SelectDataLogFile();
        ASSERT_EQ(log->DataLogPath(), Logs(name).string());
        std::unique_ptr<FileSizeLimit> bound;
        for (const Step& step : c.steps) {
            if (step.bound != kKeep)
                bound.reset();
            if (step.bound >= 0) {
                bound = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(step.bound));
                ASSERT_TRUE(bound->Ok());
            }
            log->WriteDataLog(step.text);
        }
        bound.reset();
        EXPECT_EQ(ReadFile(log->DataLogPath()), c.file);
        if (log->DataLogPath() != Logs(name).string()) {
            EXPECT_EQ(ReadFile(Logs(name)), c.before);
        }
        EXPECT_EQ(failures.size(), 1u);
    }
}

TEST_F(DataLogTest, LoggingOffWritesNothingAndEmptiesTheField)
{
    log->Settings().savelog = 0;
    log->SelectDataLogFile();
    log->WriteDataLog("x");
    EXPECT_TRUE(fs::is_empty(root / "logs"));
    EXPECT_EQ(fields, std::vector<std::string>{""});
}

TEST(ParseDataLogSizeLimit, NumbersOnly)
{
    const struct {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"50000", true, 50000}, {" 123 ", true, 123},     {"+7", true, 7},         {"-5", true, -5},
        {"0", true, 0},         {"2147483647", true, INT32_MAX},
        {"", false, 0},         {"abc", false, 0},        {"12abc", false, 0},     {"2147483648", false, 0},
        {"1 2", false, 0},      {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<std::int32_t> r = ParseDataLogSizeLimit(c.text);
        ASSERT_EQ(r.ok(), c.ok);
        if (c.ok)
            EXPECT_EQ(*r, c.value);
        else
            EXPECT_EQ(r.error().kind, ErrorKind::Malformed);
    }
}

}  // namespace
}  // namespace corv
