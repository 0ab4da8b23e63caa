// The single-port page without a window: its settings, the loading of each family's firmware, the run and
// what the page shows, with scripted MediaTek and Qualcomm engines and the real RDA, Intel and NB-IoT ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <pty.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrow/engines/tests/lod_fixture.h"
#include "kestrow/frontend/example_page_logic.h"
#include "kestrow/frontend/tests/fake_engines.h"
#include "kestrow/frontend/tests/test_files.h"
#include "platform/ports.h"
#include "platform/profile.h"
#include "platform/tests/refused_paths.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using test_files::WriteFile;

using testing::ScriptedFactory;

// Binary mode leaves the "\r\n" line ends of the log as they are, so tests can compare them byte
// for byte. A file that cannot be opened gives an empty string, which then shows up as a failed
// comparison in the caller.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives a test its own temporary folder, scripted engines and a page whose contacts with the
// machine (port list, process ending, message box, clock) are lambdas over the members below. The
// usual course of a test is to write the two ini files, call ReloadPage, then read page->display
// and the values that reached the engines.
class ExamplePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string and not a temporary or a constant.
        std::string dir = (fs::temp_directory_path() / "kestrow-page-XXXXXX").string();
        // A fatal failure here leaves SetUp, and googletest then skips the test body, so no test
        // works with a page that was not created.
        ASSERT_TRUE(::mkdtemp(dir.data()));
        m_dir = dir;
        page = std::make_unique<CExamplePageLogic>(factory);
        page->AttachEngines(page.get());
        // SetUp sets the paths without creating the files. A test that writes neither file sees
        // the page as on a first start with no settings.
        page->m_strMainIni = (m_dir / "MainConfig.ini").string();
        page->m_strParamsIni = (m_dir / "Params_Main.ini").string();
        page->m_strToolDir = m_dir.string();
        page->run.m_strLogFile = (m_dir / "Debug_Log_File.log").string();
        // The list is copied from ports at the moment of the call, so a test can plug or unplug
        // devices between two reloads by assigning ports. This lister records the capacity but
        // does not apply it; the test with 70 ports installs one that does.
        page->portLister = [this](std::vector<PortChoice>* list, int capacity) {
            listerCapacity = capacity;
            *list = ports;
            return true;
        };
        page->killProcess = [this](const std::string& name) { killed.push_back(name); };
        page->messageBox = [this](const std::string& text) { boxes.push_back(text); };
        // Reads clock when called rather than when installed, so a test can let time pass by
        // adding to the member.
        page->now = [this] { return clock; };
    }
    // The page still exists here, since the fixture's members are destroyed after TearDown has
    // returned.
    void TearDown() override { fs::remove_all(m_dir); }

    // Takes key lines without a header, because "[Main]" is put in front of them. Params below
    // takes its text as it stands and needs its section headers written out.
    void MainConfig(const std::string& text) { WriteFile(m_dir / "MainConfig.ini", "[Main]\n" + text); }
    void Params(const std::string& text) { WriteFile(m_dir / "Params_Main.ini", text); }
    // Puts name and tick into one string, so a single comparison checks the rows, their order and
    // their state: "USRDATA-" is a row that is listed but not ticked.
    std::vector<std::string> RowNames() const
    {
        std::vector<std::string> names;
        for (const FileRow& row : page->display.rows)
            names.push_back(row.name + (row.ticked ? "+" : "-"));
        return names;
    }

    fs::path m_dir;
    // Declared before page, so it is destroyed after it: the page is built on this factory, and
    // the tests reach the scripted engines through it.
    ScriptedFactory factory;
    std::unique_ptr<CExamplePageLogic> page;
    // The COM numbers have gaps so that a number cannot be mistaken for a place in the list: COM7
    // is at index 1 and COM9 at index 2.
    std::vector<PortChoice> ports{{3, "/dev/ttyS2"}, {7, "/dev/ttyUSB0"}, {9, "/dev/ttyUSB1"}};
    int listerCapacity = 0;
    std::vector<std::string> killed;
    std::vector<std::string> boxes;
    // Stands still unless a test moves it, which makes elapsed times and log time stamps exact.
    std::time_t clock = 1000;
};

// Neither ini file exists, so what is checked are the defaults: the first listed port and baud
// index 6. The port and the baud rate reach the engine even though no firmware is chosen yet.
TEST_F(ExamplePageTest, FirstStartWithoutSettingsAsksForAFirmware)
{
    page->ReloadPage();
    // Index and number are separate values: place 0 in the list holds the port with number 3.
    EXPECT_EQ(page->m_nComIdx, 0);
    EXPECT_EQ(page->m_nComNumber, 3);
    EXPECT_EQ(page->display.portItems.front(), "COM3 (/dev/ttyS2)");
    EXPECT_EQ(page->m_nBaudIdx, 6);
    EXPECT_STREQ(kBaudTexts[page->m_nBaudIdx], "460800");
    EXPECT_EQ(page->display.status, "Please choose download firmware.");
    EXPECT_EQ(page->display.statusColor, kColorFail);
    EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_START));
    EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_LOAD_FW));
    EXPECT_TRUE(page->display.IsEnabled(IDC_COMBO_COM));
    // The page asks the lister for at most 64 ports; the test of a stored port beyond the list
    // builds on this limit.
    EXPECT_EQ(listerCapacity, 64);
    EXPECT_EQ(factory.qualcomm->comPort, 3);
    EXPECT_EQ(factory.qualcomm->baudRate, 460800);
}

// One page saves and a second, fresh page loads from the same path, so the values compared at the
// end can have come from the file alone.
TEST_F(ExamplePageTest, MainConfigRoundTrip)
{
    page->m_nComNumber = 9;
    page->m_nBaudIdx = 7;
    // The blank in the folder name checks that the path is not cut at a space on its way through
    // the ini file.
    page->m_strScatCfgFile = "/fw/a b/MT6261_scatter.txt";
    page->m_strQcnTempFile = "/qcn/bk";
    page->m_nModuleTypeIdx = 2;
    ASSERT_TRUE(page->SaveMainIni());
    const std::string text = ReadAll(m_dir / "MainConfig.ini");
    // The file holds the COM number and the index of the baud rate, not the rate: index 7 stands
    // for 921600 but is written as 7.
    EXPECT_NE(text.find("Com_Main=9"), std::string::npos) << text;
    EXPECT_NE(text.find("BR_Main=7"), std::string::npos) << text;

    CExamplePageLogic again(factory);
    again.m_strMainIni = page->m_strMainIni;
    again.LoadMainIni();
    EXPECT_EQ(again.m_nComNumber, 9);
    EXPECT_EQ(again.m_nBaudIdx, 7);
    EXPECT_EQ(again.m_strScatCfgFile, "/fw/a b/MT6261_scatter.txt");
    EXPECT_EQ(again.m_strQcnTempFile, "/qcn/bk");
    EXPECT_EQ(again.m_nModuleTypeIdx, 2);
}

TEST_F(ExamplePageTest, RefusedSettingsFilesAreSaidGiveTheDefaultsAndAreNeverRewritten)
{
    for (const corv::test::RefusedPathCase& c : corv::test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        // A folder and a page of its own for each case keep a refused path or a loaded value from
        // reaching the next one.
        const fs::path folder = m_dir / c.name;
        fs::create_directories(folder);
        CExamplePageLogic logic(factory);
        logic.m_strMainIni = (folder / "MainConfig.ini").string();
        logic.m_strParamsIni = (folder / "Params_Main.ini").string();
        // The copied function still refers to the fixture, so this local page sees the same three
        // ports as the fixture's page.
        logic.portLister = page->portLister;
        std::vector<std::string> shown;
        logic.messageBox = [&shown](const std::string& text) { shown.push_back(text); };
        ASSERT_TRUE(corv::test::MakeRefusedPath(logic.m_strMainIni, c.kind));
        // Taken before the page touches the path, so that the comparison at the end of the loop
        // also notices a save that put a regular file in its place.
        const std::string before = corv::test::DescribePath(logic.m_strMainIni);

        logic.CheckSettingsFiles();
        ASSERT_EQ(shown.size(), 1u);  // the missing Params_Main.ini is no fault
        EXPECT_NE(shown[0].find(logic.m_strMainIni), std::string::npos) << shown[0];
        logic.LoadMainIni();
        EXPECT_EQ(logic.m_nBaudIdx, 6);
        // Choosing a port saves the page's settings: the file stays as it was.
        logic.m_nComNumber = 7;
        // The refusal has to come back as false: the caller learns that the chosen port was not
        // stored.
        EXPECT_FALSE(logic.SaveMainIni());
        EXPECT_EQ(corv::test::DescribePath(logic.m_strMainIni), before);
    }
}

TEST_F(ExamplePageTest, PortIsKeptByItsNumberNotByItsPlaceInTheList)
{
    MainConfig("Com_Main=7\n");
    page->ReloadPage();
    // COM7 is the second entry, hence selection 1, while the engine gets the number 7. The later
    // steps change the selection to 0 and then 2, and the number stays the same.
    EXPECT_EQ(page->display.portSel, 1);
    EXPECT_EQ(factory.mtk->comPort, 7);

    // COM3 is unplugged: COM7 moves to the first place and stays chosen.
    ports = {{7, "/dev/ttyUSB0"}, {9, "/dev/ttyUSB1"}};
    page->ReloadPage();
    EXPECT_EQ(page->display.portSel, 0);
    EXPECT_EQ(factory.qualcomm->comPort, 7);

    // COM7 itself is gone: it stays chosen, marked, and no other device takes its place.
    ports = {{3, "/dev/ttyS2"}, {9, "/dev/ttyUSB1"}};
    page->ReloadPage();
    // Two ports are present and the absent one is added behind them, so it takes index 2.
    ASSERT_EQ(page->display.portItems.size(), 3u);
    EXPECT_EQ(page->display.portItems[2], "COM7 (not present)");
    EXPECT_EQ(page->display.portSel, 2);
    // The absent port's number is still handed to the engines, and COM3, now first in the list, is
    // not put in its place.
    EXPECT_EQ(page->m_rda.comPort, 7);
    EXPECT_EQ(page->m_nbiot.comPort, 7);
}

// A factory PC with more ports than the page lists (64): the stored port beyond them is there and is shown by its
// device, not called absent; a stored port with no device behind it is.
TEST_F(ExamplePageTest, AStoredPortBeyondTheListedOnesIsShownByItsDeviceWhenItIsThere)
{
    // A pseudo-terminal supplies a device path that exists on the machine running the test. The
    // environment variable ties COM369 to that path, while COM370 gets nothing. Both ends stay
    // open through the loop, because the slave's path goes away once the master is closed.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::setenv("CORV_PORT_COM369", name, 1);
    // Seventy ports, six more than the page asks for, so the list is full before the stored port
    // is considered.
    ports.clear();
    for (int n = 1; n <= 70; ++n)
        ports.push_back({n, "/dev/ttyS" + std::to_string(n)});
    // Unlike the fixture's lister this one keeps to the capacity: with 70 ports and a capacity of
    // 64 it returns COM1 to COM64.
    page->portLister = [this](std::vector<PortChoice>* list, int capacity) {
        list->assign(ports.begin(), ports.begin() + std::min<std::size_t>(ports.size(), static_cast<std::size_t>(capacity)));
        return true;
    };
    struct Case {
        int stored;
        std::string shown;
    };
    // The text expected for COM369 comes from PortDisplayName, the one for COM370 is written out.
    // Neither number is among the 70 listed.
    const Case cases[] = {{369, PortDisplayName(369, name)}, {370, "COM370 (not present)"}};
    for (const Case& c : cases) {
        MainConfig("Com_Main=" + std::to_string(c.stored) + "\n");
        page->ReloadPage();
        // The 64 listed ports take indices 0 to 63 and the stored port is added as item 64, which
        // makes 65.
        ASSERT_EQ(page->display.portItems.size(), 65u) << c.stored;
        EXPECT_EQ(page->display.portItems[64], c.shown);
        // Checks the expected text itself: without this a PortDisplayName that left out the device
        // path would still match the page.
        EXPECT_NE(c.shown.find(c.stored == 369 ? name : "not present"), std::string::npos) << c.shown;
        EXPECT_EQ(page->display.portSel, 64);
        EXPECT_EQ(page->m_rda.comPort, c.stored);
    }
    ::unsetenv("CORV_PORT_COM369");
    ::close(master);
    ::close(slave);
}

// The two columns run against each other: as the index rises from 0 to 7 the rate climbs from 9600
// to 921600 and the library code falls from 8 to 1, so code = 8 - index.
TEST_F(ExamplePageTest, BaudIndexGivesTheLibraryCodeAndTheRate)
{
    const int codes[] = {8, 7, 6, 5, 4, 3, 2, 1};
    const std::uint32_t rates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(BaudFromIndex(i).mtkCode, codes[i]);
        EXPECT_EQ(BaudFromIndex(i).rate, rates[i]);
    }
    // An index outside 0 to 7 gives the entry of index 6 on either side: below the range the rate
    // is checked (460800), above it the code (2).
    EXPECT_EQ(BaudFromIndex(-1).rate, 460800u);
    EXPECT_EQ(BaudFromIndex(8).mtkCode, 2);
}

TEST_F(ExamplePageTest, DownloadMessagesChangeTheDisplayAsTheirRulesSay)
{
    // Room for four phases of 100. The engine reports a percentage for the phase it is in, and the
    // bar adds the phases up: 0, 50, 100 fills the first phase, the return to 0 begins the second,
    // and the next 50 gives 100 + 50 = 150.
    page->display.progressMax = 400;
    for (int percent : {0, 50, 100, 0, 50})
        page->run.OnProgressPercent(percent);
    EXPECT_EQ(page->display.progressPos, 150);
    // The same percentage reported twice adds nothing, so the position stays at 150.
    page->run.OnProgressPercent(50);
    EXPECT_EQ(page->display.progressPos, 150);

    page->OnResultColor(2);
    EXPECT_EQ(page->display.statusColor, kColorPass);
    // Value 3 leaves the colour alone. It is sent after a pass because a wrong change to red or to
    // no colour would then be seen.
    page->OnResultColor(3);
    EXPECT_EQ(page->display.statusColor, kColorPass);
    page->OnResultColor(1);
    EXPECT_EQ(page->display.statusColor, kColorFail);

    // The text "x" is a marker: with the MediaTek platform the mode message must leave it
    // standing. With Qualcomm, 1 and 2 have their texts and the unknown value 7 keeps the previous
    // one.
    page->OnStatusText("x");
    page->m_nPlatform = FW_PLATFORM_MTK;
    page->OnDlMode(1);
    EXPECT_EQ(page->display.status, "x");
    page->m_nPlatform = FW_PLATFORM_QUALCOMM;
    page->OnDlMode(1);
    EXPECT_EQ(page->display.status, "DL-EMERG");
    page->OnDlMode(2);
    EXPECT_EQ(page->display.status, "DL-NORMAL");
    page->OnDlMode(7);
    EXPECT_EQ(page->display.status, "DL-NORMAL");
}

TEST_F(ExamplePageTest, MediaTekScatterFilesOfBothKindsListTheirImages)
{
    // The last field says whether the entry is enabled. USRDATA is off, and it is the entry that
    // tells the two kinds of scatter file apart: the first kind lists it without a tick, the
    // second leaves it out.
    factory.mtk->scriptRoms = {{"PRELOADER", "/img/preloader.bin", true}, {"USRDATA", "/img/userdata.bin", false},
                               {"ROM", "/img/ROM", true}};
    // Both ';' and ',' separate model names, and the empty name between the two commas is dropped,
    // which leaves three models.
    Params("[EC20]\nNV_TYPE=3\nBB_CHIP=17\n[ORBEXU]\nMODEL=EC20CE;EC20AU,,EC20EU\n");
    page->LoadModelList();
    ASSERT_EQ(page->display.modelItems, (std::vector<std::string>{"EC20CE", "EC20AU", "EC20EU"}));

    // Mode 0: a scatter file that starts with '#': every entry with its own path, ticked when enabled.
    const fs::path scatter = m_dir / "fw" / "MT6261_scatter.txt";
    WriteFile(scatter, "# scatter\n");
    MainConfig("Scat_Cfg_File_Path=" + scatter.string() + "\n");
    page->ReloadPage();
    EXPECT_EQ(page->m_nPlatform, FW_PLATFORM_MTK);
    // The scatter file and the DA file take the first two rows, so the images of the script begin
    // at index 2.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"SCAT+", "DA+", "PRELOADER+", "USRDATA-", "ROM+"}));
    EXPECT_EQ(page->display.rows[2].path, "/img/preloader.bin");
    // No DA file is named in the settings here, and the row shows the one in the tool folder.
    EXPECT_EQ(page->display.rows[1].path, (m_dir / "MTK_AllInOne_DA.bin").string());
    EXPECT_FALSE(page->display.IsShown(IDC_COMBO_MODULE_TYPE));
    EXPECT_EQ(factory.mtk->BB_CHIP, 17);
    EXPECT_EQ(factory.mtk->EXT_CLOCK, 254);
    // The operation comes from OP_TYPE (default 2) while the list is hidden: three phases, NV type file.
    EXPECT_EQ(factory.mtk->operation, 2);
    // The bar's length follows the operation at 100 for each phase: operation 2 gives 300, and
    // operation 0 gives 400 in the tests below.
    EXPECT_EQ(page->display.progressMax, 300);
    EXPECT_EQ(factory.mtk->nvType, 3);
    EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_START));
    EXPECT_TRUE(page->display.IsShown(IDC_BTN_STOP));
    EXPECT_EQ(page->display.status, "");
    EXPECT_EQ(page->display.statusColor, kColorNone);

    // Mode 1: an application package: the module type shows, only enabled entries below the file's folder.
    WriteFile(scatter, "MTK application package\n");
    // ORBEXU_Name is an index into the model list read above, counted from 0, so 1 means EC20AU.
    MainConfig("Scat_Cfg_File_Path=" + scatter.string() + "\nORBEXU_Name=1\n");
    page->ReloadPage();
    EXPECT_TRUE(page->display.IsShown(IDC_COMBO_MODULE_TYPE));
    EXPECT_EQ(factory.mtk->preparedModel, "EC20AU");
    // The last call to the engine must load the path with ".prepared" added, not the scatter file
    // the operator chose.
    EXPECT_EQ(factory.mtk->calls.back(), "Load_ROM_Files " + scatter.string() + ".prepared");
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"SCAT+", "DA+", "PRELOADER+", "ROM+"}));
    // The path is made from the scatter file's folder and the entry's name; the script's own
    // "/img/ROM" is not used for this kind.
    EXPECT_EQ(page->display.rows[3].path, (m_dir / "fw" / "ROM").string());
}

// With COMM_METHOD=1 the stored COM9 is set aside: the list shows a single locked "USB" entry and
// the engines get port 0. Params has no NV_TYPE key, which the engine sees as -1.
TEST_F(ExamplePageTest, MediaTekPortFoundAtRunTimeShowsOnlyUsb)
{
    factory.mtk->scriptRoms = {{"ROM", "/img/ROM", true}};
    Params("[EC20]\nCOMM_METHOD=1\nOP_TYPE=1\n");
    const fs::path scatter = m_dir / "scatter.txt";
    WriteFile(scatter, "#\n");
    MainConfig("Scat_Cfg_File_Path=" + scatter.string() + "\nCom_Main=9\n");
    page->ReloadPage();
    EXPECT_EQ(page->display.portItems, (std::vector<std::string>{"USB"}));
    EXPECT_FALSE(page->display.IsEnabled(IDC_COMBO_COM));
    EXPECT_EQ(factory.mtk->comPort, 0);
    EXPECT_EQ(factory.qualcomm->comPort, 0);
    EXPECT_EQ(factory.mtk->operation, 1);
    EXPECT_EQ(factory.mtk->nvType, -1);
}

TEST_F(ExamplePageTest, MediaTekLoadFailureLeavesTheEngineTextInRed)
{
    // Makes the scripted engine fail on the DA file, which is after the platform was recognised
    // but before the load is complete.
    factory.mtk->daFails = true;
    const fs::path scatter = m_dir / "scatter.txt";
    WriteFile(scatter, "#\n");
    MainConfig("Scat_Cfg_File_Path=" + scatter.string() + "\n");
    page->ReloadPage();
    EXPECT_EQ(page->display.status, "FAIL, Load DA file failed!");
    EXPECT_EQ(page->display.statusColor, kColorFail);
    EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_START));
    // Loading and the operation stay available after a failure, so the operator can choose another
    // file without restarting the program; Start and the debug log box do not.
    EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_LOAD_FW));
    EXPECT_TRUE(page->display.IsEnabled(IDC_COMBO_OPTION));
    EXPECT_FALSE(page->display.IsEnabled(IDC_CHECK_DEBUG_LOG));
}

TEST_F(ExamplePageTest, UnknownExtensionIsRefused)
{
    // The path does not have to exist for this check: the extension .bin belongs to no family, and
    // the page says so instead of guessing one.
    MainConfig("Scat_Cfg_File_Path=/fw/firmware.bin\n");
    page->ReloadPage();
    EXPECT_EQ(page->display.status, "Error, Tool can not detect platform name!");
    EXPECT_EQ(page->display.statusColor, kColorFail);
    EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_START));
}

TEST_F(ExamplePageTest, QualcommOperationSetsTheEngineFlags)
{
    // A row holds the operation, then what the scripted package contains (efsImage, qcnA, extra),
    // then the flags the engine must receive, and last the name and presence of the QCN-B item.
    struct Row {
        int operation;
        bool efsImage, qcnA, extra;
        bool download, format, qcnAFlag, backup, restore, option;
        const char* qcnBName;
        bool qcnBPresent;
    };
    // With operation 0 the flags follow the package: the full package sets format, QCN-A and
    // option, the empty one leaves download alone. Operations 1 and 2 set backup or restore and
    // nothing else, even with a full package. Operations 3 and 4 set format without an EFS image
    // and add both backup and restore; 3 leaves QCN-A off although the package has it.
    const Row rows[] = {
        {0, true, true, true, true, true, true, false, false, true, "QCN-B", false},
        {0, false, false, false, true, false, false, false, false, false, "QCN-B", false},
        {1, true, true, true, false, false, false, true, false, false, "QCN-BACKUP", true},
        {2, true, true, true, false, false, false, false, true, false, "QCN-RESTORE", true},
        {3, false, true, true, true, true, false, true, true, true, "QCN-B", true},
        {4, false, true, false, true, true, true, true, true, false, "QCN-B", true},
    };
    const fs::path fw = m_dir / "fw" / "prog_nand_firehose.mbn";
    WriteFile(fw, "x");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        auto& qc = *factory.qualcomm;
        qc.scriptEfsImage = row.efsImage;
        qc.scriptQcnA = row.qcnA;
        qc.scriptExtra = row.extra;
        // Forgets the family loaded by the previous row, so that every row starts from a page with
        // no platform.
        page->m_nPlatform = FW_PLATFORM_NONE;
        page->m_nOptionIdx = row.operation;
        page->m_strQcnTempFile = "/qcn/bk";
        // The operation is taken from the list while the list is shown. Hidden, it would come from
        // OP_TYPE in the ini file, and the index set above would have no effect.
        page->display.shown[IDC_COMBO_OPTION] = true;
        MainConfig("Scat_Cfg_File_Path=" + fw.string() + "\nQCN_Temp_File_Path=/qcn/bk\n");
        page->ReloadPage();
        EXPECT_EQ(qc.downloadFlag, row.download);
        EXPECT_EQ(qc.formatFlag, row.format);
        EXPECT_EQ(qc.qcnAFlag, row.qcnAFlag);
        EXPECT_EQ(qc.backupFlag, row.backup);
        EXPECT_EQ(qc.restoreFlag, row.restore);
        EXPECT_EQ(qc.optionFlag, row.option);
        EXPECT_EQ(qc.qcnBItem.name, row.qcnBName);
        EXPECT_EQ(qc.qcnBItem.present, row.qcnBPresent);
        EXPECT_EQ(qc.nvDefinitionPath, (m_dir / "NvDefinition.xml").string());
        EXPECT_EQ(page->display.status, "Do not remove USB or terminate the downloading process before it completes.");
        EXPECT_FALSE(page->display.IsShown(IDC_BTN_STOP));
        EXPECT_EQ(page->display.progressMax, 1000);
        // Operation 3 keeps its backup under a fixed name in the tool folder, although the
        // settings name another file; a plain backup, operation 1, uses the path from the
        // settings.
        if (row.operation == 3) {
            EXPECT_EQ(qc.qcnBItem.path, (m_dir / "qcn_backup").string());
        }
        if (row.operation == 1) {
            EXPECT_EQ(qc.qcnBItem.path, "/qcn/bk");
        }
    }
}

TEST_F(ExamplePageTest, QualcommBackupChoosesAFileWithoutItsExtensionAndLoadsNothingAgain)
{
    const fs::path fw = m_dir / "fw" / "prog_nand_firehose.mbn";
    WriteFile(fw, "x");
    MainConfig("Scat_Cfg_File_Path=" + fw.string() + "\n");
    page->ReloadPage();
    ASSERT_EQ(page->m_nPlatform, FW_PLATFORM_QUALCOMM);
    EXPECT_EQ(RowNames().front(), "File_Path+");  // chip type 4 lists the package path
    // The count from the first load is kept, so that an equal count later proves that choosing a
    // backup file did not detect the package again.
    const int detects = factory.qualcomm->detects;

    page->m_nOptionIdx = 1;
    page->display.shown[IDC_COMBO_OPTION] = true;
    // With "Backup QCN" selected the load button asks where to write a file, so the choice is a
    // save dialog and not an open one.
    const CExamplePageLogic::FileChoice choice = page->LoadButtonChoice();
    EXPECT_TRUE(choice.save);
    EXPECT_EQ(choice.filter, "QCN Files (*.qcn;*.nvk)|*.qcn;*.nvk|All Files (*.*)|*.*||");
    page->AcceptChosenFile("/x/bk.qcn");
    // The extension is taken off before the path is kept, and the shortened path goes into the
    // main ini file at once, without a separate save.
    EXPECT_EQ(page->m_strQcnTempFile, "/x/bk");
    EXPECT_EQ(ReadProfileString(m_dir / "MainConfig.ini", "Main", "QCN_Temp_File_Path", ""), "/x/bk");
    EXPECT_EQ(page->display.loadCaption, "Set Backup File");
    EXPECT_EQ(factory.qualcomm->detects, detects);
    // The rows of the package give way to the one file this operation writes.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"QCN-BACKUP+"}));
    EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_START));

    // A failed package check leaves Start off.
    factory.qualcomm->checkPasses = false;
    page->ReloadPage();
    EXPECT_EQ(page->display.status, "FAIL, Check_FW_Files, No MBN file!");
    EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_START));
}

TEST_F(ExamplePageTest, QualcommRunEndsTheProgramsOfItsChipType)
{
    struct Row {
        int chip;
        std::vector<std::string> killed;
    };
    const Row rows[] = {
        {0, {}}, {1, {}}, {2, {"fastboot"}}, {3, {"QSaharaServer.exe", "fh_loader.exe"}},
        {7, {"QSaharaServer.exe", "fh_loader.exe"}}, {8, {}}, {9, {"QSaharaServer.exe", "fh_loader.exe"}},
    };
    // Platform and chip type are set directly, so RunEngine is tested here without a firmware load
    // before it.
    page->m_nPlatform = FW_PLATFORM_QUALCOMM;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chip);
        // Without clearing, the programs ended for one chip type would be counted for the next,
        // and the rows that expect none would fail.
        killed.clear();
        factory.qualcomm->QC_BB_CHIP = row.chip;
        EXPECT_EQ(page->RunEngine(), 0);
        EXPECT_EQ(killed, row.killed);
    }
    EXPECT_EQ(page->display.status, "DL-EMERG");
    EXPECT_EQ(page->display.progressPos, 1000);
}

TEST_F(ExamplePageTest, RunShowsResultElapsedTimeAndUnknownPlatform)
{
    factory.mtk->scriptRoms = {{"ROM", "/img/ROM", true}};
    Params("[EC20]\nOP_TYPE=0\n");
    const fs::path scatter = m_dir / "scatter.txt";
    WriteFile(scatter, "#\n");
    MainConfig("Scat_Cfg_File_Path=" + scatter.string() + "\n");
    page->ReloadPage();
    // Operation 0 has four phases of 100, and the bar has to reach this value by the end of
    // RunEngine.
    ASSERT_EQ(page->display.progressMax, 400);

    // BeginRun, RunEngine and FinishRun belong together in this order: the first locks the
    // controls and notes the time, the second returns the result, and the third turns that result
    // into colour, elapsed time and unlocked controls.
    page->BeginRun();
    EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_START));
    EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_STOP));
    EXPECT_FALSE(page->display.IsEnabled(IDC_COMBO_COM));
    // Time passes between BeginRun and FinishRun, from 1000 to 1042, which gives "42 s".
    clock += 42;
    const int result = page->RunEngine();
    EXPECT_EQ(page->display.progressPos, 400);
    page->FinishRun(result);
    EXPECT_EQ(page->display.statusColor, kColorPass);
    EXPECT_EQ(page->display.status, "PASS, Download firmware ok!");
    EXPECT_EQ(page->display.elapsed, "42 s");
    // The run's last status is kept whole in the log.
    EXPECT_NE(ReadAll(m_dir / "Debug_Log_File.log").find(" <--> PASS, Download firmware ok!\r\n"), std::string::npos);
    EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_START));
    EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_STOP));

    // A result other than 0 must turn the status red, also right after a run that passed.
    factory.mtk->result = 1;
    page->BeginRun();
    page->FinishRun(page->RunEngine());
    EXPECT_EQ(page->display.statusColor, kColorFail);

    page->m_nPlatform = FW_PLATFORM_NONE;
    page->BeginRun();
    page->FinishRun(page->RunEngine());
    // The whole list is compared, so this also shows that the two runs before it opened no box.
    EXPECT_EQ(boxes, (std::vector<std::string>{"ERROR, 103"}));
    EXPECT_EQ(page->display.statusColor, kColorFail);
}

// Option shown again after a load that failed lists the operation last chosen in it: the load button's caption
// names the file that button then asks for.
TEST_F(ExamplePageTest, OptionShownAfterAFailedLoadNamesTheLoadButtonForTheOperationItLists)
{
    const fs::path fw = m_dir / "fw" / "prog_nand_firehose.mbn";
    WriteFile(fw, "x");
    MainConfig("Scat_Cfg_File_Path=" + fw.string() + "\n");
    page->ReloadPage();
    ASSERT_EQ(page->m_nPlatform, FW_PLATFORM_QUALCOMM);
    // Shows the operation list. While it is hidden the reload would take OP_TYPE and ignore the
    // index chosen next.
    ASSERT_TRUE(page->ToggleOption());
    page->m_nOptionIdx = 1;  // the operator picks "Backup QCN"
    page->ReloadPage();
    ASSERT_EQ(page->display.loadCaption, "Set Backup File");

    MainConfig("Scat_Cfg_File_Path=\n");  // the next load fails before it reads an operation
    // The second toggle hides the list and reloads the page. The empty path makes that load fail,
    // and the caption falls back to the one for firmware files.
    ASSERT_TRUE(page->ToggleOption());
    EXPECT_EQ(page->display.loadCaption, "Load FW Files");
    ASSERT_TRUE(page->ToggleOption());
    ASSERT_TRUE(page->display.IsShown(IDC_COMBO_OPTION));
    EXPECT_EQ(page->display.optionSel, 1);
    // Caption and dialog must agree: index 1 is still selected, so the button asks for a file to
    // save and its caption says so.
    EXPECT_TRUE(page->LoadButtonChoice().save);
    EXPECT_EQ(page->display.loadCaption, "Set Backup File");
}

TEST_F(ExamplePageTest, HiddenOptionShowsWithoutChangingTheEngineAndHidingReloads)
{
    factory.mtk->scriptRoms = {{"ROM", "/img/ROM", true}};
    const fs::path scatter = m_dir / "scatter.txt";
    WriteFile(scatter, "#\n");
    MainConfig("Scat_Cfg_File_Path=" + scatter.string() + "\n");
    page->ReloadPage();
    ASSERT_EQ(factory.mtk->operation, 2);

    EXPECT_FALSE(page->ToggleEmergDload());  // Qualcomm only
    EXPECT_TRUE(page->ToggleOption());
    page->UpdateConfigTitle();
    EXPECT_EQ(page->display.configTitle, "Config Advanced");
    EXPECT_TRUE(page->display.IsShown(IDC_COMBO_OPTION));
    // Showing the list changes the display alone; the engine keeps operation 2 until the next
    // reload.
    EXPECT_EQ(factory.mtk->operation, 2);

    page->m_nOptionIdx = 0;  // the operator picks "Download FW and Format"
    page->ReloadPage();
    EXPECT_EQ(factory.mtk->operation, 0);
    EXPECT_EQ(page->display.progressMax, 400);

    // Hiding the list reloads at once with the default OP_TYPE again: the operation goes from 0
    // back to 2 and the bar from 400 to 300, although the index picked in the list was 0.
    EXPECT_TRUE(page->ToggleOption());
    page->UpdateConfigTitle();
    EXPECT_EQ(page->display.configTitle, "Config");
    EXPECT_EQ(factory.mtk->operation, 2);
    EXPECT_EQ(page->display.progressMax, 300);
}

TEST_F(ExamplePageTest, RdaLoadsFirmwareAndTheRamRunLoaderOfItsFlashMode)
{
    using kestrow::testing::LodPhase;
    const std::string fwText = kestrow::testing::LodText({{0x08000000, {1, 2, 3, 4}, {}}});
    const std::string ramrunText = kestrow::testing::LodText({{0x01C00000, {5, 6}, {}}}, "\n", "#ramrun", "#checksum=1");
    WriteFile(m_dir / "fw" / "8955.lod", fwText);
    WriteFile(m_dir / "ramrun" / "flsh_spi32m_ramrun.lod", ramrunText);
    // The key gives the loader's name without folder or extension; the page looks for it as a .lod
    // file in the "ramrun" folder beside the tool.
    Params("[FLSH_SPI32M]\nramrun=flsh_spi32m_ramrun\n");
    MainConfig("Scat_Cfg_File_Path=" + (m_dir / "fw" / "8955.lod").string() + "\nCom_Main=9\nBR_Main=4\n");
    page->ReloadPage();
    EXPECT_EQ(page->m_nPlatform, FW_PLATFORM_RDA);
    EXPECT_EQ(page->display.status, "Do not remove USB or terminate the downloading process before it completes.")
        << page->m_rda.statusText;
    EXPECT_FALSE(page->display.IsShown(IDC_BTN_STOP));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"RamRun+", "FW+"}));
    EXPECT_EQ(page->display.rows[0].path, (m_dir / "ramrun" / "flsh_spi32m_ramrun.lod").string());
    // The total counts both files as text, byte for byte, and not the few data bytes they
    // describe.
    EXPECT_EQ(page->m_rda.bytesTotal, fwText.size() + ramrunText.size());
    EXPECT_EQ(page->m_rda.comPort, 9);
    EXPECT_EQ(page->m_rda.baudRate, 115200u);
    EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_START));
    EXPECT_TRUE(page->display.optionItems.empty());

    // A missing piece of the loader's set-up is named: the key for the flash mode, the loader's file.
    struct Case {
        const char* params;
        std::string status;
    } cases[] = {
        {"", "ERROR, " + page->m_strParamsIni + " has no \"ramrun\" key in section [FLSH_SPI32M]!"},
        {"[FLSH_SPI32M]\nramrun=flsh_other\n",
         "ERROR, The RAM loader " + (m_dir / "ramrun" / "flsh_other.lod").string() + " is missing!"},
    };
    // The firmware stays in place and valid, so each failure comes from the loader's settings
    // alone. Start was on after the good load, and a failed reload has to turn it off again.
    for (const Case& c : cases) {
        Params(c.params);
        page->ReloadPage();
        EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_START)) << c.params;
        EXPECT_EQ(page->display.statusColor, kColorFail) << c.params;
        EXPECT_EQ(page->display.status, c.status);
    }
}

TEST_F(ExamplePageTest, IntelShowsUsbAndEndsOnlyItsOwnDownloadTool)
{
    // The setting names one file, but the page lists the five of the folder. The chosen one has
    // its extension in capitals, which must still be recognised as Intel firmware.
    for (const char* name : {"PSI.fls", "SLB.fls", "XMM_FW.fls", "MOD_DATA.fls", "X_MSY.FLS"})
        WriteFile(m_dir / "fw" / name, "fls");
    Params("[INTEL]\nDL_TYPE=1\n");
    MainConfig("Scat_Cfg_File_Path=" + (m_dir / "fw" / "X_MSY.FLS").string() + "\n");
    page->ReloadPage();
    EXPECT_EQ(page->m_nPlatform, FW_PLATFORM_INTEL);
    EXPECT_EQ(page->display.portItems, (std::vector<std::string>{"USB"}));
    EXPECT_FALSE(page->display.IsEnabled(IDC_COMBO_COM));
    EXPECT_FALSE(page->display.IsEnabled(IDC_COMBO_BAUD));
    EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_START));
    EXPECT_EQ(page->display.rows.size(), 5u);
    EXPECT_EQ(page->m_intel.usbNumberMode, 1);
    EXPECT_EQ(page->display.optionItems, (std::vector<std::string>{"Download FW", "Download FW and Format"}));
    // The tool is ended while the firmware is loaded, since no run is started here. Comparing the
    // whole list shows that no other program was ended.
    EXPECT_EQ(killed, (std::vector<std::string>{"DownloadTool.exe"}));
}

TEST_F(ExamplePageTest, NbiotTakesTheFirstPortAndBaud)
{
    WriteFile(m_dir / "fw" / "app.fwpkg", "pkg");
    // The stored port 9 and baud index 5 are there to be overridden: this family goes to the first
    // listed port, COM3, and to baud index 0.
    MainConfig("Scat_Cfg_File_Path=" + (m_dir / "fw" / "app.fwpkg").string() + "\nCom_Main=9\nBR_Main=5\n");
    page->ReloadPage();
    EXPECT_EQ(page->m_nPlatform, FW_PLATFORM_NBIOT);
    EXPECT_EQ(page->m_nBaudIdx, 0);
    EXPECT_EQ(page->display.portSel, 0);
    EXPECT_EQ(page->m_nbiot.comPort, 3);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"APP+"}));
    EXPECT_EQ(page->m_nbiot.toolDir, m_dir.string());

    MainConfig("Scat_Cfg_File_Path=" + (m_dir / "fw" / "gone.fwpkg").string() + "\n");
    page->ReloadPage();
    EXPECT_EQ(page->display.status, "ERROR, LOAD_FW_FILE, There is no FWPKG.file!");
    EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_START));
}

TEST_F(ExamplePageTest, LogLinesAreAppendedAndAnUnopenableLogIsReportedOnce)
{
    // The date of time 0 depends on the time zone, so just the last 9 characters are compared: 6
    // for " <--> ", one for the text and 2 for the line end.
    EXPECT_EQ(FormatLogLine(0, "x").substr(FormatLogLine(0, "x").size() - 9), " <--> x\r\n");
    std::tm when{};
    // Years count from 1900 and months from 0, so 117 and 11 mean December 2017. With tm_isdst at
    // -1 mktime works out summer time itself, and as it reads local time the expected text holds
    // in any time zone. The log writes 9:5:7 without leading zeros.
    when.tm_year = 117;
    when.tm_mon = 11;
    when.tm_mday = 26;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    when.tm_isdst = -1;
    clock = std::mktime(&when);
    // The line that is already there must survive, which shows that the log is appended to and not
    // started anew.
    WriteFile(m_dir / "Debug_Log_File.log", "older line\r\n");
    page->run.WriteLogLine("step 1");
    page->run.WriteLogLine("step 2");
    EXPECT_EQ(page->run.m_nLogState, 1);
    page->run.CloseLog();
    EXPECT_EQ(ReadAll(m_dir / "Debug_Log_File.log"),
              "older line\r\n2017-12-26_9:5:7 <--> step 1\r\n2017-12-26_9:5:7 <--> step 2\r\n");

    // The folder is missing, so the open fails. State -1 remembers that, and the second line does
    // not open another box.
    page->run.m_strLogFile = (m_dir / "no-such-folder" / "log.log").string();
    page->run.WriteLogLine("a");
    page->run.WriteLogLine("b");
    EXPECT_EQ(page->run.m_nLogState, -1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"ERROR, 打开LOG文件失败! " + page->run.m_strLogFile +
                                               ": No such file or directory"}));
}

// The Stop button reaches the MediaTek engine only: a flash of another family stopped half-way can leave a
// module that no longer starts, so a stop during such a run changes nothing.
TEST_F(ExamplePageTest, StopReachesTheMediaTekEngineOnly)
{
    // The stop is sent without a run. The scripted MediaTek engine then holds the fake's stop
    // value, while the others still show -1.
    page->Stop();
    EXPECT_EQ(factory.mtk->stopRequest.load(), testing::kScriptedStopValue);
    EXPECT_EQ(factory.qualcomm->stopRequest.load(), -1);
    EXPECT_EQ(page->m_rda.stopRequest.load(), -1);
    EXPECT_EQ(page->m_intel.stopRequest.load(), -1);
    EXPECT_EQ(page->m_nbiot.stopRequest.load(), -1);
}

// A remembered firmware path that is no regular file is refused with its kind before anything opens it: a FIFO
// without a writer would otherwise hold the window at every start.
TEST_F(ExamplePageTest, AFirmwarePathThatIsNoRegularFileIsRefusedWithItsKind)
{
    struct Case {
        const char* name;
        corv::test::RefusedPath kind;
        const char* what;
    };
    // The four names belong to four different families, so the check has to come before any
    // family's own loading.
    const Case cases[] = {
        {"fw.lod", corv::test::RefusedPath::Fifo, "a FIFO"},
        {"scatter.txt", corv::test::RefusedPath::LinkToFifo, "a FIFO"},
        {"image.mbn", corv::test::RefusedPath::LinkToDevice, "a device"},
        {"pkg.fwpkg", corv::test::RefusedPath::Folder, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / c.name;
        ASSERT_TRUE(corv::test::MakeRefusedPath(path, c.kind));
        MainConfig("Scat_Cfg_File_Path=" + path.string() + "\n");
        page->ReloadPage();
        EXPECT_EQ(page->display.status,
                  "ERROR, " + path.string() + " is " + c.what + ", not a regular file; it was not read");
        EXPECT_EQ(page->display.statusColor, kColorFail);
        EXPECT_FALSE(page->display.IsEnabled(IDC_BTN_START));
        EXPECT_TRUE(page->display.IsEnabled(IDC_BTN_LOAD_FW));
    }
}

// The note of the program's start goes into the log when it can be opened; when it cannot, nothing is said at
// start: the first log line of a run says it, and the note comes with that line once the log opens.
TEST_F(ExamplePageTest, TheStartNoteWaitsForALogThatCannotBeOpened)
{
    // A folder in the log's place makes opening fail, and removing it later lets the same path
    // succeed.
    fs::create_directory(m_dir / "Debug_Log_File.log");
    page->run.WriteStartNote("nvbridge: not installed");
    EXPECT_TRUE(boxes.empty());
    // State 0 and not -1: the failed try at start does not count as a reported failure, so the
    // next line tries to open the log again.
    EXPECT_EQ(page->run.m_nLogState, 0);
    fs::remove(m_dir / "Debug_Log_File.log");
    page->run.WriteLogLine("first engine line");
    page->run.CloseLog();
    // An empty text leaves the time stamp, the arrow and "\r\n"; cutting the last 2 characters
    // gives the prefix. The clock does not move, so it fits both lines.
    const std::string prefix = FormatLogLine(clock, "").substr(0, FormatLogLine(clock, "").size() - 2);
    EXPECT_EQ(ReadAll(m_dir / "Debug_Log_File.log"),
              prefix + "nvbridge: not installed\r\n" + prefix + "first engine line\r\n");

    page->run.m_strLogFile = (m_dir / "no-such-folder" / "log.log").string();
    page->run.WriteStartNote("nvbridge: not installed");
    EXPECT_TRUE(boxes.empty());
    page->run.WriteLogLine("first engine line");
    // Exactly one box, opened by the engine line and not by the note before it.
    EXPECT_EQ(boxes, (std::vector<std::string>{"ERROR, 打开LOG文件失败! " + page->run.m_strLogFile +
                                               ": No such file or directory"}));
}

TEST(ExamplePageDefaultEngines, FamiliesWithoutTheirLibrariesOrEngineSaySoInRed)
{
    std::string dir = (fs::temp_directory_path() / "kestrow-default-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(dir.data()));
    // Uses the real engines, not scripted ones. The factory is declared before the page, so it is
    // still there when the page is destroyed.
    auto factory = MakeDefaultEngineFactory();
    CExamplePageLogic page(*factory);
    page.AttachEngines(&page);
    page.m_strMainIni = dir + "/MainConfig.ini";
    page.m_strParamsIni = dir + "/Params_Main.ini";
    page.m_strToolDir = dir;
    page.portLister = [](std::vector<PortChoice>* list, int) {
        *list = {{1, "/dev/ttyS0"}};
        return true;
    };
    struct Row {
        const char* file;
        std::string status;
        bool written = true;  // false: the setting names a file that is not there
    };
    const Row rows[] = {
        {"scatter.txt", "FAIL, DA_Create, MediaTek flash library not installed"},
        // The Qualcomm engine is there: a folder without a programmer of a known chipset is refused by it.
        {"prog_nand_firehose.mbn", "Error, Detect BB chip info fail!"},
        // A setting left from another machine: the text names the file and why it cannot be used.
        {"gone/amss.mbn", "Error, Detect BB chip info fail! stat " + dir + "/gone/amss.mbn: No such file or directory",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        if (row.written)
            WriteFile(fs::path(dir) / row.file, "#\n");
        // Changes one key in the ini file. The later rows use the same page, so a text left from
        // the row before would be noticed.
        ASSERT_TRUE(WriteProfileString(page.m_strMainIni, "Main", "Scat_Cfg_File_Path", dir + "/" + row.file));
        page.ReloadPage();
        EXPECT_EQ(page.display.status, row.status);
        EXPECT_EQ(page.display.statusColor, kColorFail);
        EXPECT_FALSE(page.display.IsEnabled(IDC_BTN_START));
        EXPECT_TRUE(page.display.IsEnabled(IDC_BTN_LOAD_FW));
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace corv::kestrow
