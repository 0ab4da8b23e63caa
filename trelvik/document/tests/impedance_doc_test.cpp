// The document's field table and its .Zo file: exact bytes, round trips, old and unknown versions, and
// damaged files that must leave the open document as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/tests/refused_paths.h"
#include "platform/tests/save_cases.h"
#include "platform/write_signals.h"
#include "trelvik/document/impedance_doc.h"
#include "trelvik/document/zo_archive.h"

namespace trelvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Doc = CImpedanceCalculatorDoc;

Bytes Header(std::uint32_t version, std::uint32_t structure)
{
    Bytes b;
    for (std::uint32_t v : {version, structure})
        for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
    return b;
}

void AppendShort(Bytes& b, const std::string& s)
{
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// A document whose every element holds a distinct text, as the views would leave it.
Doc FilledDocument()
{
    Doc doc;
    for (int f = 0; f < Doc::kFieldCount; ++f)
        for (int s = 0; s < Doc::kStructureCount; ++s) {
            char text[32];
            std::snprintf(text, sizeof text, "f%ds%d", f, s);
            doc.SetField(f, s, text);
        }
    doc.SetField(6, 2, "line one\r\nline two");  // notes keep their CR LF
    doc.SetField(10, 11, "NOPLANE");
    doc.SetField(11, 11, "");  // a ticked box
    return doc;
}

void ExpectSameFields(const Doc& a, const Doc& b)
{
    for (int f = 0; f < Doc::kFieldCount; ++f)
        for (int s = 0; s < Doc::kStructureCount; ++s) ASSERT_EQ(a.GetField(f, s), b.GetField(f, s)) << f << "," << s;
}

TEST(ImpedanceDoc, NewDocumentSavesAsTheGoldenBytes)
{
    Doc doc;
    doc.SetField(3, 4, "x");
    ASSERT_TRUE(doc.OnNewDocument());
    auto image = doc.Store(0);
    ASSERT_TRUE(image.ok());
    Bytes golden = {0xC8, 0, 0, 0, 0, 0, 0, 0};
    golden.resize(218, 0);  // 210 empty strings
    EXPECT_EQ(*image, golden);
}

TEST(ImpedanceDoc, FieldsAreStoredFieldByField)
{
    Doc doc;
    doc.SetField(0, 3, "10");    // element 3
    doc.SetField(1, 0, "5.5");   // element 15
    doc.SetField(13, 14, "z");   // element 209
    auto image = doc.Store(14);
    ASSERT_TRUE(image.ok());
    Bytes golden = Header(200, 14);
    for (int e = 0; e < 210; ++e) {
        if (e == 3)
            AppendShort(golden, "10");
        else if (e == 15)
            AppendShort(golden, "5.5");
        else if (e == 209)
            AppendShort(golden, "z");
        else
            golden.push_back(0);
    }
    EXPECT_EQ(*image, golden);
}

TEST(ImpedanceDoc, EveryStructureRoundTrips)
{
    const Doc original = FilledDocument();
    for (int s = 0; s < Doc::kStructureCount; ++s) {
        SCOPED_TRACE("structure " + std::to_string(s));
        auto image = original.Store(s);
        ASSERT_TRUE(image.ok());
        Doc loaded;
        auto index = loaded.Load(*image);
        ASSERT_TRUE(index.ok()) << index.error().text;
        EXPECT_EQ(*index, s);
        ExpectSameFields(original, loaded);
        EXPECT_FALSE(loaded.IsModified());
    }
}

TEST(ImpedanceDoc, StringLengthForms)
{
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        ZoWriter w;
        ASSERT_TRUE(w.String(std::string(c.length, 'a')).ok());
        const Bytes& out = w.Bytes();
        ASSERT_EQ(out.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), out.begin()));
        ZoReader r(out);
        auto back = r.String();
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->size(), c.length);
    }
}

TEST(ImpedanceDoc, ReadsUtf16StringsAsUtf8)
{
    // 0xFF 0xFFFE marks UTF-16; then 3 units: 'H', U+00E9, and the pair D83D DE00 (U+1F600).
    const Bytes bytes = {0xFF, 0xFE, 0xFF, 0x04, 'H', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE};
    ZoReader r(bytes);
    auto s = r.String();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, "H\xC3\xA9\xF0\x9F\x98\x80");
    // A long form after the marker, counting units.
    const Bytes longForm = {0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 'A', 0};
    ZoReader r2(longForm);
    ASSERT_TRUE(r2.String().ok());
}

TEST(ImpedanceDoc, ReadsVersion100IntoTheSameElements)
{
    Bytes file = Header(100, 3);
    for (int f = 0; f <= 8; ++f)
        for (int s = 0; s <= 10; ++s) AppendShort(file, s == 3 ? std::string(1, static_cast<char>('0' + f)) : std::string());
    Doc doc = FilledDocument();
    auto index = doc.Load(file);
    ASSERT_TRUE(index.ok()) << index.error().text;
    EXPECT_EQ(*index, 3);
    for (int f = 0; f < Doc::kFieldCount; ++f) {
        for (int s = 0; s < Doc::kStructureCount; ++s) {
            SCOPED_TRACE(testing::Message() << f << "," << s);
            const std::string expected = (s == 3 && f <= 8) ? std::string(1, static_cast<char>('0' + f)) : std::string();
            EXPECT_EQ(doc.GetField(f, s), expected);
        }
    }
}

TEST(ImpedanceDoc, RefusesDamagedFilesWithoutTouchingTheDocument)
{
    const Bytes good = *FilledDocument().Store(2);
    struct Case {
        const char* what;
        Bytes file;
        int code;
    };
    Bytes newer = good;
    newer[0] = 0x2C;  // version 300
    newer[1] = 0x01;
    Bytes badIndex = good;
    badIndex[4] = 15;
    Bytes negativeIndex = good;
    negativeIndex[4] = negativeIndex[5] = negativeIndex[6] = negativeIndex[7] = 0xFF;
    Bytes hugeString = Header(200, 0);
    for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF}) hugeString.push_back(b);
    const Case cases[] = {
        {"unknown version", newer, ZO_UNKNOWN_VERSION},
        {"structure index 15", badIndex, ZO_BAD_STRUCTURE},
        {"structure index -1", negativeIndex, ZO_BAD_STRUCTURE},
        {"string longer than the file", hugeString, ZO_TRUNCATED},
        {"empty file", Bytes{}, ZO_TRUNCATED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc = FilledDocument();
        doc.SetModifiedFlag(true);
        auto r = doc.Load(c.file);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, corv::ErrorKind::Malformed);
        EXPECT_EQ(r.error().code, c.code);
        ExpectSameFields(doc, FilledDocument());
        EXPECT_TRUE(doc.IsModified());
    }
    Doc doc;
    EXPECT_EQ(std::string(doc.Load(newer).error().text), kNotImpedanceRecord);

    // Cut anywhere, the file is refused as a whole.
    for (std::size_t n = 0; n < good.size(); ++n) {
        Doc cut = FilledDocument();
        const auto r = cut.Load(std::span<const std::uint8_t>(good.data(), n));
        ASSERT_FALSE(r.ok()) << n;
        EXPECT_EQ(r.error().code, ZO_TRUNCATED);
        ASSERT_EQ(cut.GetField(13, 14), "f13s14");
    }
}

TEST(ImpedanceDoc, OnlyAChangedTextMarksTheDocumentModified)
{
    Doc doc;
    doc.SetField(2, 5, "1.4");
    EXPECT_TRUE(doc.IsModified());
    doc.SetModifiedFlag(false);
    doc.SetField(2, 5, "1.4");
    EXPECT_FALSE(doc.IsModified());
    doc.SetField(2, 5, "1.5");
    EXPECT_TRUE(doc.IsModified());
    doc.SetModifiedFlag(false);
    doc.SetField(2, 5, "1.5");
    EXPECT_FALSE(doc.IsModified());
    doc.SetField(14, 0, "outside");  // no field 14
    doc.SetField(0, 15, "outside");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetField(14, 0), "");
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ImpedanceDocFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/trelvik_doc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string m_dir;
};

TEST_F(ImpedanceDocFile, SaveAndOpen)
{
    Doc doc = FilledDocument();
    const std::string path = m_dir + "/board.Zo";
    ASSERT_TRUE(doc.OnSaveDocument(path, 7).ok());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    Doc opened;
    auto index = opened.OnOpenDocument(path);
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(*index, 7);
    EXPECT_EQ(opened.GetPathName(), path);
    ExpectSameFields(doc, opened);
}

TEST_F(ImpedanceDocFile, FailedOpenKeepsPathAndTexts)
{
    Doc doc = FilledDocument();
    const std::string path = m_dir + "/kept.Zo";
    ASSERT_TRUE(doc.OnSaveDocument(path, 1).ok());
    {
        std::ofstream bad(m_dir + "/newer.Zo", std::ios::binary);
        const Bytes b = Header(300, 0);
        bad.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    EXPECT_FALSE(doc.OnOpenDocument(m_dir + "/newer.Zo").ok());
    EXPECT_FALSE(doc.OnOpenDocument(m_dir + "/missing.Zo").ok());
    EXPECT_EQ(doc.GetPathName(), path);
    ExpectSameFields(doc, FilledDocument());
    // Saving into a folder that does not exist fails and reports it.
    EXPECT_FALSE(doc.OnSaveDocument(m_dir + "/no/such/folder.Zo", 0).ok());
}

TEST_F(ImpedanceDocFile, SpecialAndHugeFilesAreRefusedUnreadAndTheDocumentKept)
{
    Doc doc = FilledDocument();
    const std::string path = m_dir + "/kept.Zo";
    ASSERT_TRUE(doc.OnSaveDocument(path, 1).ok());
    for (const corv::test::RefusedPathCase& c : corv::test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        const std::string name = m_dir + "/" + c.name + ".Zo";
        ASSERT_TRUE(corv::test::MakeRefusedPath(name, c.kind));
        // A FIFO would block the window in open(); a link to a device would be read without end.
        const auto opened = doc.OnOpenDocument(name);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, corv::ErrorKind::Malformed);
        EXPECT_NE(opened.error().text.find(name), std::string::npos) << opened.error().text;
        EXPECT_EQ(doc.GetPathName(), path);
        ExpectSameFields(doc, FilledDocument());
    }
    // The bound: a record padded to exactly the largest size still opens.
    Doc other;
    ASSERT_TRUE(other.OnOpenDocument(path).ok());
    std::filesystem::resize_file(path, Doc::kMaxFileBytes);
    EXPECT_TRUE(other.OnOpenDocument(path).ok());
    std::filesystem::resize_file(path, Doc::kMaxFileBytes + 1);
    EXPECT_FALSE(other.OnOpenDocument(path).ok());
}

// A record larger than the program opens is not written: the file on disk stays as it was, and the
// document keeps its texts and its modified state for the user to shorten.
TEST_F(ImpedanceDocFile, RecordTooLargeToOpenAgainIsNotSaved)
{
    Doc doc = FilledDocument();
    const std::string path = m_dir + "/board.Zo";
    ASSERT_TRUE(doc.OnSaveDocument(path, 0).ok());
    const auto before = std::filesystem::file_size(path);
    doc.SetField(5, 0, std::string(Doc::kMaxFileBytes, 'n'));
    const corv::Status saved = doc.OnSaveDocument(path, 0);
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().text.find("more than the " + std::to_string(Doc::kMaxFileBytes)), std::string::npos)
        << saved.error().text;
    EXPECT_EQ(std::filesystem::file_size(path), before);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetField(5, 0).size(), Doc::kMaxFileBytes);
}

TEST_F(ImpedanceDocFile, SaveKeepsTheModeAndFollowsNoPlantedLink)
{
    namespace fs = std::filesystem;
    Doc doc = FilledDocument();
    const std::string path = m_dir + "/board.Zo";
    const std::string victim = m_dir + "/victim";
    std::ofstream(victim) << "precious";

    // A link planted under the name a fixed temporary file would have had.
    fs::create_symlink(victim, path + ".tmp");
    ASSERT_TRUE(doc.OnSaveDocument(path, 3).ok());
    EXPECT_EQ(ReadText(victim), "precious");

    // The saved file keeps its mode.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    doc.SetField(0, 3, "2.5");
    ASSERT_TRUE(doc.OnSaveDocument(path, 3).ok());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A link at the document's own name stays a link; the file it names gets the record.
    const std::string linked = m_dir + "/linked.Zo";
    fs::create_symlink(victim, linked);
    ASSERT_TRUE(doc.OnSaveDocument(linked, 3).ok());
    EXPECT_TRUE(fs::is_symlink(linked));
    Doc opened;
    EXPECT_TRUE(opened.OnOpenDocument(victim).ok());
    EXPECT_EQ(opened.GetField(0, 3), "2.5");

    // Nothing but the documents, the linked file and the planted link is left in the folder.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(m_dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 4);
}

// The save every program's files get, through the document's own save.
TEST_F(ImpedanceDocFile, SavesLikeEveryFile)
{
    corv::test::ExpectSavesLikeEveryFile(
        {"Trelvik document",
         [](const std::filesystem::path& file) {
             Doc doc = FilledDocument();
             return doc.OnSaveDocument(file.string(), 3);
         }},
        m_dir);
}

// A file that is no record is refused with its name; a save that fails as it writes (a full disk, a file
// larger than the system lets this process write) names the document, never the temporary file it goes
// through, and leaves neither that file nor a changed document behind.
TEST_F(ImpedanceDocFile, FailuresNameTheDocument)
{
    namespace fs = std::filesystem;
    const std::string newer = m_dir + "/newer.Zo";
    {
        const Bytes image = Header(300, 0);
        std::ofstream(newer, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<std::streamsize>(image.size()));
    }
    Doc doc = FilledDocument();
    const auto opened = doc.OnOpenDocument(newer);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().text, newer + ": " + kNotImpedanceRecord);

    const std::string path = m_dir + "/board.Zo";
    ASSERT_TRUE(doc.OnSaveDocument(path, 0).ok());
    const auto before = fs::file_size(path);
    doc.SetField(5, 0, std::string(200000, 'n'));
    // The write stops at the file-size limit of the process (EFBIG), the way it would on a full disk.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The signal of a write past the limit as Trelvik leaves it: ignored from its start, by the same call.
    corv::KeepWriteSignalsFromEndingTheProgram();
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const corv::Status saved = doc.OnSaveDocument(path, 0);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().text.rfind("Cannot save " + path + ": ", 0), 0u) << saved.error().text;
    EXPECT_EQ(saved.error().text.find(".board.Zo."), std::string::npos) << saved.error().text;
    EXPECT_EQ(fs::file_size(path), before);
    EXPECT_TRUE(doc.IsModified());
    for (const auto& e : fs::directory_iterator(m_dir))
        EXPECT_TRUE(e.path().filename() == "board.Zo" || e.path().filename() == "newer.Zo") << e.path();

    // A folder where no file can be made: the document is named with the reason.
    const std::string locked = m_dir + "/locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(locked.c_str(), W_OK) != 0) {  // the superuser writes anywhere
        const corv::Status refused = doc.OnSaveDocument(locked + "/board.Zo", 0);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text.rfind("Cannot save " + locked + "/board.Zo", 0), 0u) << refused.error().text;
    }
    fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
}  // namespace trelvik

namespace trelvik {
namespace {

// The files of the folder, by name.
std::set<std::string> FolderNames(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A save killed as it writes (here by the signal of a write past a file-size limit of 100 bytes, which a new
// process does not ignore) leaves the document as it was and no file beside it.
void KillASave(const std::string& dir, const std::string& path)
{
    const std::set<std::string> before = FolderNames(dir);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &small);
        CImpedanceCalculatorDoc doc;
        doc.SetField(0, 0, "10");
        static_cast<void>(doc.OnSaveDocument(path, 0));
        ::_exit(0);  // not reached: the record is larger than the limit
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_EQ(FolderNames(dir), before);
}

// Killed saves leave nothing; no file of the user's goes, whatever its name: a name of the forms temporaries of
// saves had before (a dot, the document's name, a dot and six letters or digits; the save prefix and the file's
// own inode number), a link to such a file.
TEST_F(ImpedanceDocFile, KilledSavesLeaveNothingAndTheUsersFilesStay)
{
    namespace fs = std::filesystem;
    const std::string path = m_dir + "/board.Zo";
    KillASave(m_dir, path);
    EXPECT_FALSE(fs::exists(path)) << "a killed save must leave the document as it was";
    Doc doc = FilledDocument();
    ASSERT_TRUE(doc.OnSaveDocument(path, 0).ok());
    const std::string saved = ReadText(path);
    KillASave(m_dir, path);
    EXPECT_EQ(ReadText(path), saved);

    const std::string prefix = ".board.Zo.trelvik-save-";
    std::vector<std::string> users = {".board.Zo.backup", ".board.Zo.old123", ".board.Zo.v2copy", ".board.Zo.XXXXXX",
                                      prefix + "1", prefix};
    for (const std::string& name : users) std::ofstream(m_dir + "/" + name) << "the user's own " << name;
    // A file named after its own inode number, as the temporaries of an older save were.
    std::ofstream(m_dir + "/own") << "the user's own inode";
    struct stat st {};
    ASSERT_EQ(::stat((m_dir + "/own").c_str(), &st), 0);
    fs::rename(m_dir + "/own", m_dir + "/" + prefix + std::to_string(st.st_ino));
    users.push_back(prefix + std::to_string(st.st_ino));
    fs::create_symlink(m_dir + "/" + users.back(), m_dir + "/" + prefix + "link");
    users.push_back(prefix + "link");

    for (int save = 0; save < 3; ++save) {
        doc.SetField(0, 0, std::to_string(save));
        ASSERT_TRUE(doc.OnSaveDocument(path, 0).ok());
    }
    std::set<std::string> expected(users.begin(), users.end());
    expected.insert("board.Zo");
    EXPECT_EQ(FolderNames(m_dir), expected);
    for (const char* name : {".board.Zo.backup", ".board.Zo.old123", ".board.Zo.v2copy"})
        EXPECT_EQ(ReadText(m_dir + "/" + name), std::string("the user's own ") + name);
    EXPECT_EQ(ReadText(m_dir + "/" + prefix + std::to_string(st.st_ino)), "the user's own inode");
}

}  // namespace
}  // namespace trelvik
