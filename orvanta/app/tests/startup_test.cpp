#include "orvanta/app/start_guide.h"
#include "orvanta/app/startup.h"
#include "orvanta/core/settings.h"
#include "platform/tests/save_cases.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace corv {
namespace {

// Answers the start-up dialogs as a row of the table says and notes which ones were shown.
class ScriptedStartupUi : public StartupUi {
public:
    int answerFamily = -2;  // -2: the dialog closes with Esc, keeping its preset
    std::optional<int> answerPort;  // nullopt: Cancel
    int startPreset = -1;
    bool portShown = false;

    int RunStartDialog(int family) override
    {
        startPreset = family;
        return answerFamily == -2 ? family : answerFamily;
    }
    std::optional<CommPortSettings> RunPortDialog(const CommPortSettings& current) override
    {
        portShown = true;
        if (!answerPort)
            return std::nullopt;
        CommPortSettings chosen = current;
        chosen.port = *answerPort;
        chosen.bautrate = 921600;
        return chosen;
    }
};

TEST(Startup, FamilyAndPortDecisionTable)
{
    struct Row {
        const char* name;
        int storedFamily, storedPort;
        int answerFamily;
        std::optional<int> answerPort;
        int preset;
        bool portShown, proceed;
        int family, port;
    } rows[] = {
        {"stored port: no port dialog", 1, 3, -2, std::nullopt, 1, false, true, 1, 3},
        {"first start: family 0 kept with Esc", 0, -1, -2, 4, 0, true, true, 0, 4},
        {"port 0 asks for a port", 2, 0, -2, 7, 2, true, true, 2, 7},
        {"Cancel in the port dialog ends the program", 1, -1, -2, std::nullopt, 1, true, false, 1, -1},
        {"the family chosen in the guide wins", 0, 5, 2, std::nullopt, 0, false, true, 2, 5},
        {"an unknown stored family starts as family 0", 7, 5, -2, std::nullopt, 0, false, true, 0, 5},
        {"a negative stored family starts as family 0", -1, 5, -2, std::nullopt, 0, false, true, 0, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedStartupUi ui;
        ui.answerFamily = row.answerFamily;
        ui.answerPort = row.answerPort;
        CommPortSettings port;
        port.port = row.storedPort;
        const StartupChoice choice = ChooseFamilyAndPort(ui, row.storedFamily, port);
        EXPECT_EQ(ui.startPreset, row.preset);
        EXPECT_EQ(ui.portShown, row.portShown);
        EXPECT_EQ(choice.proceed, row.proceed);
        EXPECT_EQ(choice.family, row.family);
        EXPECT_EQ(port.port, row.port);
        if (row.portShown && row.proceed) {
            EXPECT_EQ(port.bautrate, 921600);  // every value of the dialog is taken, not only the number
        }
    }
}

TEST(Startup, MainFramePlacement)
{
    struct Row {
        const char* name;
        int maximized, width, height;
        WorkArea work;
        FramePlacement expected;
    } rows[] = {
        {"centred", 0, 1100, 740, {0, 0, 1280, 1024}, {false, 90, 142, 1100, 740}},
        {"larger than the work area goes to 0,0", 0, 1400, 1100, {0, 0, 1280, 1024}, {false, 0, 0, 1400, 1100}},
        {"too wide only", 0, 1280, 740, {0, 0, 1280, 1024}, {false, 0, 142, 1280, 740}},
        {"maximised ignores the size", 1, 300, 200, {0, 0, 1280, 1024}, {true, 0, 0, 300, 200}},
        {"work area below a top panel", 0, 1100, 740, {0, 24, 1280, 1000}, {false, 90, 142, 1100, 740}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SysParamSettings settings;
        settings.showmaximized = row.maximized;
        settings.nwidth = row.width;
        settings.nheight = row.height;
        const FramePlacement p = PlaceMainFrame(settings, row.work);
        EXPECT_EQ(p.maximized, row.expected.maximized);
        if (!row.expected.maximized) {
            EXPECT_EQ(p.x, row.expected.x);
            EXPECT_EQ(p.y, row.expected.y);
            EXPECT_EQ(p.width, row.expected.width);
            EXPECT_EQ(p.height, row.expected.height);
        }
    }
}

TEST(Startup, TitlesAndPaths)
{
    EXPECT_EQ(FormatVersionTitle(1, 5), "Orvanta_V1.5");
    EXPECT_EQ(GetVersionTitle().rfind("Orvanta_V", 0), 0u);
    EXPECT_EQ(FamilyStatusText(0), "Orvanta_GSM");
    EXPECT_EQ(FamilyStatusText(1), "Orvanta_UMTS/HSPA");
    EXPECT_EQ(FamilyStatusText(2), "Orvanta_UMTS/HSPA");
    EXPECT_EQ(AtcDbPath("/p", 0), "/p/ATC.db");
    EXPECT_EQ(AtcDbPath("/p", 2), "/p/ATC_Vega.db");
}

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Started from its build folder (the build leaves its marker there), or from a folder it may not write, the
// program keeps its files in the user's folder; an installed copy without the marker keeps them beside itself.
TEST(ProgramFolder, BuildFolderAndReadOnlyFolderGoToTheUser)
{
    test::TempDir dir;
    const auto exe = dir.Path() / "app";
    const auto user = dir.Path() / "user";
    std::filesystem::create_directories(exe);
    EXPECT_EQ(ChooseProgramFolder(exe, user, true), exe);
    EXPECT_EQ(ChooseProgramFolder(exe, user, false), user);
    std::ofstream(exe / kBuildTreeMarker) << "build";
    EXPECT_EQ(ChooseProgramFolder(exe, user, true), user);
}

// The shipped files reach a param folder that lacks them; the user's own copies stay as they are.
TEST(ProgramFolder, ShippedFilesAreCopiedWhereMissing)
{
    test::TempDir dir;
    const auto shipped = dir.Path() / "shipped";
    const auto param = dir.Path() / "param";
    std::filesystem::create_directories(shipped);
    std::filesystem::create_directories(param);
    for (const char* name : kShippedParamFiles)
        std::ofstream(shipped / name, std::ios::binary) << "shipped " << name;
    std::ofstream(param / "textfile.txt") << "the user's own text";
    // Files of the user's of any name beside them, ones the copies were once made in among them, stay as they are.
    for (const char* name : {"ATC.db.part", ".APN.db.part", "jpgfile.jpg.tmp"})
        std::ofstream(param / name) << "the user's " << name;

    EXPECT_TRUE(SeedShippedFiles(shipped, param).empty());
    EXPECT_EQ(Read(param / "textfile.txt"), "the user's own text");
    for (const char* name : {"ATC.db", "ATC_Vega.db", "APN.db", "jpgfile.jpg"})
        EXPECT_EQ(Read(param / name), std::string("shipped ") + name) << name;
    for (const char* name : {"ATC.db.part", ".APN.db.part", "jpgfile.jpg.tmp"})
        EXPECT_EQ(Read(param / name), std::string("the user's ") + name) << name;
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(param))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"ATC.db", "ATC_Vega.db", "APN.db", "textfile.txt", "jpgfile.jpg",
                                            "ATC.db.part", ".APN.db.part", "jpgfile.jpg.tmp"}))
        << "nothing the copies were made in is left";

    // The same folder: nothing to do. A param folder that cannot be written: each file is named.
    EXPECT_TRUE(SeedShippedFiles(param, param).empty());
    const auto blocked = dir.Path() / "blocked";
    std::ofstream(blocked) << "a file where the folder should be";
    const auto problems = SeedShippedFiles(shipped, blocked);
    ASSERT_EQ(problems.size(), std::size(kShippedParamFiles));
    EXPECT_NE(problems[0].find((shipped / "ATC.db").string()), std::string::npos) << problems[0];
}

// A shipped file is copied as every file is saved: through a link to a missing file, nothing under a name a user
// would take after a kill, the user's look-alike files kept; what is there already stays.
TEST(ProgramFolder, ShippedFilesAreCopiedLikeEverySave)
{
    test::TempDir dir;
    const auto shipped = dir.Path() / "shipped";
    std::filesystem::create_directories(shipped);
    std::ofstream(shipped / "ATC.db", std::ios::binary) << std::string(5000, 'c');
    const auto saves = dir.Path() / "saves";
    std::filesystem::create_directories(saves);
    test::SaverUnderTest seed{"shipped file",
                              [&](const std::filesystem::path& file) { return SeedShippedFile(shipped / "ATC.db", file); }};
    seed.replaces = false;
    test::ExpectSavesLikeEveryFile(seed, saves);

    // A copy stopped by the file-size limit tells that reason, not another.
    const auto param = dir.Path() / "param";
    std::filesystem::create_directories(param);
    const pid_t child = ::fork();
    if (child == 0) {
        KeepWriteSignalsFromEndingTheProgram();
        rlimit small{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const auto problems = SeedShippedFiles(shipped, param);
        std::_Exit(problems.size() == 1 && problems[0] == "cannot copy " + (shipped / "ATC.db").string() + " to " +
                                                              (param / "ATC.db").string() + ": File too large"
                       ? 0
                       : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::is_empty(param));
}

// What the build puts beside the program: the marker, and the MMS page's attachments in its param folder.
TEST(ProgramFolder, TheBuildShipsTheDefaultAttachments)
{
    const std::filesystem::path param(CORV_SHIPPED_PARAM_DIR);
    EXPECT_TRUE(std::filesystem::exists(param.parent_path() / kBuildTreeMarker));
    EXPECT_EQ(Read(param / "textfile.txt"), Read(CORV_SOURCE_DATA_DIR "/textfile.txt"));
    const std::string jpeg = Read(param / "jpgfile.jpg");
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF") << "a JPEG file";
    EXPECT_EQ(jpeg, Read(CORV_SOURCE_DATA_DIR "/jpgfile.jpg"));
}

TEST(Startup, TempLogAppendsAndMapPagesAreRewritten)
{
    test::TempDir dir;
    for (const char* line : {"first\n", "second\n"}) {
        std::FILE* log = OpenTempLog(dir.Path());
        ASSERT_NE(log, nullptr);
        std::fputs(line, log);
        std::fclose(log);
    }
    std::ifstream in(dir.Path() / "Orvanta_Temp_log.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "first\nsecond\n");

    std::ofstream(dir.Path() / "corvane_google.html") << "edited by hand";
    auto google = WriteMapPage(dir.Path(), 1);
    ASSERT_TRUE(google);
    EXPECT_EQ(google->filename(), "corvane_google.html");
    std::ifstream page(*google);
    std::stringstream html;
    html << page.rdbuf();
    EXPECT_EQ(html.str().find("edited by hand"), std::string::npos);
    EXPECT_EQ(WriteMapPage(dir.Path(), 0)->filename(), "corvane_baidu.html");
    EXPECT_FALSE(WriteMapPage(dir.Path() / "missing", 1));
    EXPECT_EQ(OpenTempLog(dir.Path() / "missing"), nullptr);
}

// The guide tells a new user what a fresh param folder gives: a data view without time stamps and no log files.
TEST(StartGuide, TheDataViewPageSaysWhatIsOffByDefault)
{
    test::TempDir dir;
    const SysParamSettings fresh = LoadSysParam(dir.Path());
    EXPECT_EQ(fresh.showtime, 0);
    EXPECT_EQ(fresh.savelog, 0);
    EXPECT_NE(std::string(kDataViewGuideText).find("Time stamps and the data log files are off by default"),
              std::string::npos);
    EXPECT_EQ(std::string(kDataViewGuideText).find("with the time it arrived"), std::string::npos);
}

TEST(StartGuide, PagesPicturesAndButtons)
{
    using B = StartGuide::Buttons;
    StartGuide guide(0, true);
    EXPECT_EQ(guide.FamilyButtonPicture(0), 334);  // first start: family 0 shows as chosen
    EXPECT_EQ(guide.FamilyButtonPicture(1), 336);
    EXPECT_FALSE(guide.Pre());
    EXPECT_EQ(guide.VisibleButtons(), (B{false, true, false, false}));
    ASSERT_TRUE(guide.Next());
    EXPECT_EQ(guide.PagePicture(), 332);
    EXPECT_EQ(guide.VisibleButtons(), (B{true, true, false, true}));
    EXPECT_TRUE(guide.ChooseFamily(2));
    EXPECT_FALSE(guide.ChooseFamily(2));
    EXPECT_EQ(guide.FamilyButtonPicture(2), 369);
    EXPECT_EQ(guide.FamilyButtonPicture(0), 333);
    guide.Next();
    EXPECT_EQ(guide.PagePicture(), 338);
    guide.Next();
    EXPECT_EQ(guide.PagePicture(), 346);
    guide.Next();
    guide.Next();
    EXPECT_EQ(guide.Page(), 5);
    EXPECT_EQ(guide.VisibleButtons(), (B{true, false, true, false}));
    EXPECT_FALSE(guide.Next());
    EXPECT_EQ(guide.m_nFamily, 2);

    StartGuide guidance(0, false);
    EXPECT_EQ(guidance.LastPage(), 4);
    const int pictures[] = {322, 320, 318, 317, 319};
    for (int page = 0; page <= 4; ++page) {
        EXPECT_EQ(guidance.PagePicture(), pictures[page]) << page;
        EXPECT_FALSE(guidance.VisibleButtons().families) << page;
        guidance.Next();
    }
    EXPECT_EQ(guidance.VisibleButtons(), (B{true, false, true, false}));
}

}  // namespace
}  // namespace corv
