// The ten-channel page without its window: ten scripted MediaTek engines run at once through Start All and
// the Start handlers, with their counters, first-pass yields, result reports and history uploads; the
// channels' ports and states; the repeated test; the page's and the settings dialog's ini keys; the
// flash-ID whitelist of Write Flash; the prompt passwords. The factory database is a fake here (the real
// one is in work_order_db_test.cpp).
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kestrow/frontend/multi_page_logic.h"
#include "kestrow/frontend/tests/fake_engines.h"
#include "kestrow/frontend/tests/multi_page_setup.h"
#include "kestrow/frontend/tests/test_files.h"
#include "platform/profile.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using test_files::WriteFile;
using test_files::ReadFile;
using test_files::MakeTempDir;
using test_files::PlacePage;
using test_files::PlaceChannelLogs;
using test_files::Ports;

// Waits until the condition holds (checked every few milliseconds); false after the limit.
template <class F>
bool WaitUntil(F done, std::chrono::milliseconds limit = 20s)
{
    // The clock is steady, so a change of the system time neither shortens nor stretches the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it is checked at least once even with a
    // limit of 0, and once more after the last sleep: something that comes true during that sleep
    // still counts as in time.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The condition runs on the test's own thread while channel threads work, so it may read
        // only atomics, or values copied through RunOnPage.
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A test sets the answers first (order, orderFound, uploadTakes) and reads afterwards what the
// page handed over. The fixture keeps a shared pointer to the same object, so both can be done
// while the page is using it.
class FakeDatabase : public IFactoryDatabase {
public:
    WorkOrder order;
    bool orderFound = true;
    bool uploadTakes = true;
    struct Upload {
        std::string imei;
        bool pass;
        std::string station, result, note1, note2;
    };
    // Taken by UploadHistory around its push. The tests read the uploads without it, which holds
    // only because they call JoinThreads first.
    std::mutex mutex;
    std::vector<Upload> uploads;
    std::vector<std::string> moAsked;

    void LoadServerParams(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    bool FindMo(const std::string& mo, WorkOrder* out) override
    {
        moAsked.push_back(mo);
        // When the order is not found, the caller's WorkOrder is left untouched; only the return
        // value tells.
        if (orderFound)
            *out = order;
        return orderFound;
    }
    int FindImei(const std::string&, const std::string&, WorkOrder*) override { return 9; }
    bool UploadHistory(const std::string& imei, bool pass, const std::string& station, const std::string& result,
                       const std::string& note1, const std::string& note2) override
    {
        std::lock_guard lock(mutex);
        // The entry is recorded before the answer is given, so an upload that the fake refuses is
        // still in the list and its fields can be checked.
        uploads.push_back({imei, pass, station, result, note1, note2});
        return uploadTakes;
    }
};

// Builds an order with only the fields the tests care about; the rest are empty strings. The
// software field may carry more text after a semicolon, as in "R01A01;extra".
WorkOrder Order(const std::string& mo, const std::string& status, const std::string& oc, const std::string& sw,
                const std::string& property = "MP")
{
    WorkOrder order;
    // The item constants below index straight into this vector, so each of them must stay under
    // 45.
    order.values.assign(45, "");
    order.values[MO_ITEM_MO] = mo;
    order.values[MO_ITEM_STATUS] = status;
    order.values[MO_ITEM_OC] = oc;
    order.values[MO_ITEM_SW] = sw;
    order.values[MO_ITEM_PRODU_PROPERTY] = property;
    order.values[MO_ITEM_FACTORY] = "factory-1";
    return order;
}

// 2017-12-26 09:05:07 local time.
std::time_t FixedTime()
{
    std::tm t{};
    // struct tm counts years from 1900 and months from 0: 117 is 2017 and 11 is December.
    t.tm_year = 117;
    t.tm_mon = 11;
    t.tm_mday = 26;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    // With -1, mktime works out for itself whether daylight time applies, so the local time stays
    // 9:05:07 in whatever zone the test runs, and the expected report names stay the same.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A work folder with a MediaTek scatter file in a package folder named R01A01, ten ports (COM11..COM20) and
// channel k on the k-th port.
class MultiPageTest : public ::testing::Test {
protected:
    // Files, paths and hooks are set first and OnInitDialog runs last, so the page opens on the
    // test's folder, ports, clock and database. A test that changes an ini key afterwards has to
    // load again for the page to see it.
    void SetUp() override
    {
        dir = MakeTempDir("kestrow-multi");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // The folder name is what an order's software version is compared with, so "R01A01" here
        // has to agree with the orders the tests build.
        scatter = dir / "fw" / "R01A01" / "MT6261_scatter.txt";
        WriteFile(scatter, "# scatter\n");
        // The stored index counts from 1, as 0 is the "No Use" entry: channel 1 with index 1 gets
        // COM11, channel 10 with index 10 gets COM20.
        std::string multi = "[Multi]\nScat_Cfg_File_Path=" + scatter.string() + "\n";
        for (int n = 1; n <= 10; ++n)
            multi += "Com_" + std::to_string(n) + "_Idx=" + std::to_string(n) + "\n";
        // The key has to be written out, because a missing Conn_Sql_Server is read as 1. Tests
        // that need the factory database set it to 1 and load again.
        WriteFile(dir / "Multi_Config.ini", multi + "[Main]\nConn_Sql_Server=0\nMO_Name=MO1\n");
        WriteFile(dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");
        // The factory is also the test's way to the engines: its mtks and qualcomms lists hold the
        // scripted ones, which Mtk(n) and the tests then steer.
        page = std::make_unique<CMultiPageLogic>(factory);
        PlacePage(*page, dir, Ports(11, 20));
        PlaceChannelLogs(*page, dir);
        // Boxes are collected rather than shown, so nothing waits for an operator. The lock is
        // there because a box can be raised from a channel's thread.
        page->messageBox = [this](const std::string& text) {
            std::lock_guard lock(boxMutex);
            boxes.push_back(text);
        };
        // Does nothing, so a test run never ends a process of the machine it runs on.
        page->killProcess = [](const std::string&) {};
        page->now = [] { return FixedTime(); };
        page->database = db;
        page->OnInitDialog();
    }
    void TearDown() override
    {
        // The page goes first: its hooks use boxMutex and boxes, which are declared after it and
        // would otherwise be destroyed before it, and its files lie in the folder removed next.
        page.reset();
        // The error code keeps remove_all from throwing, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Changes the file only; the page takes the value at the next Load or OnInitDialog. A failed
    // ASSERT in here leaves this helper but not the calling test, which runs on with its failure
    // recorded.
    void SetMain(const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Main", key, value).ok());
    }
    // The check of the order and the load of the firmware are over when this returns, which the
    // assertion confirms, so a test may look at states and labels right away. Whether the load
    // succeeded is left to m_bLoaded.
    void Load()
    {
        page->CheckWorkOrderAndLoadFw();
        ASSERT_FALSE(page->IsChecking());
    }
    // Channels are numbered from 1 in the tests and the page's handlers, and from 0 in its arrays;
    // the helpers do the step between them.
    int State(int n) const { return page->m_nChannelState[static_cast<std::size_t>(n - 1)].load(); }
    // Looks at the states alone, so a channel that still shows the result of an earlier run counts
    // as ended. A test that starts a channel again must also join the threads or check the run
    // count.
    bool AllEnded(const std::vector<int>& channels) const
    {
        for (int n : channels)
            if (State(n) != CH_PASS && State(n) != CH_FAIL)
                return false;
        return true;
    }
    std::string Label(int id) { return page->display.Label(id); }
    // The engines are there once SetUp is done, before any Load, so a test can script a failure of
    // the load itself.
    testing::ScriptedMtkEngine& Mtk(int n) { return *factory.mtks[static_cast<std::size_t>(n - 1)]; }

    fs::path dir;
    fs::path scatter;
    testing::ScriptedFactory factory;
    std::shared_ptr<FakeDatabase> db = std::make_shared<FakeDatabase>();
    // Declared after the factory and the database, so these outlive it.
    std::unique_ptr<CMultiPageLogic> page;
    std::mutex boxMutex;
    std::vector<std::string> boxes;
};

TEST_F(MultiPageTest, StartAllRunsTheTenChannelsAtOnceAndBooksEachResult)
{
    SetMain("Conn_Sql_Server", "1");
    db->order = Order("MO1", "RUN", "EC20-OC", "R01A01;extra");
    Load();
    ASSERT_TRUE(page->m_bLoaded);
    for (int n = 1; n <= 10; ++n) {
        ASSERT_EQ(State(n), CH_READY) << n;
        // The gate is held before the start, so each engine stops inside its download and no
        // channel can finish early.
        Mtk(n).gate.Hold();
    }
    // A result other than 0 makes the scripted download fail; the nine others keep the result that
    // passes.
    Mtk(3).result = 1;
    page->OnBnClickedStartAll();
    // Every channel is inside its download before any of them may end: they run side by side.
    ASSERT_TRUE(WaitUntil([&] {
        for (int n = 1; n <= 10; ++n)
            if (Mtk(n).runs.load() != 1)
                return false;
        return true;
    }));
    // With all gates still held no channel can have ended, so the buttons are seen in the middle
    // of the run and not by luck of timing.
    EXPECT_FALSE(page->display.IsEnabled(IDC_MULTI_BTN_START_ALL));
    EXPECT_TRUE(page->display.IsEnabled(IDC_MULTI_BTN_STOP_ALL));
    for (int n = 1; n <= 10; ++n)
        Mtk(n).gate.Release();
    ASSERT_TRUE(WaitUntil([&] { return AllEnded({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); }));
    // AllEnded has seen only the states. After the join no channel thread can still change the
    // labels, colours and files that are read below.
    page->JoinThreads();

    for (int n = 1; n <= 10; ++n) {
        const ChannelControlIds& ids = kChannelIds[n - 1];
        const bool pass = n != 3;
        EXPECT_EQ(State(n), pass ? CH_PASS : CH_FAIL) << n;
        EXPECT_EQ(Label(ids.pass), pass ? "1" : "0") << n;
        EXPECT_EQ(Label(ids.fail), pass ? "0" : "1") << n;
        // The yield comes from the channel's own counts: one pass in one run is 100%, no pass in
        // one run is 0%.
        EXPECT_EQ(Label(ids.fpy), pass ? "100%" : "0%") << n;
        EXPECT_EQ(page->display.channels[static_cast<std::size_t>(n - 1)].color, pass ? kColorPass : kColorFail);
        // The bar stands at its maximum of 400 for channel 3 too: a failed run also fills it.
        EXPECT_EQ(page->display.channels[static_cast<std::size_t>(n - 1)].progressPos, 400) << n;
    }
    EXPECT_TRUE(page->display.IsEnabled(IDC_MULTI_BTN_START_ALL));

    // One report per module in the order's folder, named by channel, end time and result.
    const fs::path report = dir / "MO1" / "CH2_2017_12_26_9_5_7_PASS.txt";
    ASSERT_TRUE(fs::exists(report));
    // Compared as a whole, so the order of the lines and the empty fields matter as well. Hour,
    // minute and second are written without leading zeros, in the text (9:5:7) as in the file name
    // (9_5_7).
    EXPECT_EQ(ReadFile(report),
              "Fixture Number:\nSerial Number:\nIMEI:\nDate:2017-12-26_9:5:7\nTool Version:Kestrow_V4.50.05\n"
              "StationName:DL_FW\nMO:MO1\nOC:EC20-OC\nInstrument SN:\nPower Supply SN:\nOpertaor:\nTest Result\n"
              "TEST ITEM<---->Test Result<---->Note\nDL_FW<---->PASS<---->PASS, Download firmware ok!\n"
              "PASS:1<---->FAIL:0<---->FPY:100%\n");
    EXPECT_NE(ReadFile(dir / "MO1" / "CH3_2017_12_26_9_5_7_FAIL.txt").find(
                  "DL_FW<---->FAIL<---->FAIL, Download firmware failed!\nPASS:0<---->FAIL:1<---->FPY:0%\n"),
              std::string::npos);
    std::size_t reports = 0;
    for (const auto& entry : fs::directory_iterator(dir / "MO1"))
        reports += entry.is_regular_file() ? 1 : 0;
    // Ten files for ten channels: with the clock standing still it is the channel number that
    // keeps the names apart.
    EXPECT_EQ(reports, 10u);
    // Manual operation uploads no history.
    EXPECT_TRUE(db->uploads.empty());
}

TEST_F(MultiPageTest, TheYieldOfAChannelFollowsItsRuns)
{
    Load();
    struct Run {
        int result;
        const char* pass;
        const char* fail;
        const char* fpy;
    };
    // The page is loaded once and the counts add up over the three runs: 1 of 1 is 100%, 1 of 2 is
    // 50%, and 1 of 3 is 33.3, shown as 33%.
    const Run runs[] = {{0, "1", "0", "100%"}, {1, "1", "1", "50%"}, {1, "1", "2", "33%"}};
    for (const Run& run : runs) {
        Mtk(3).result = run.result;
        page->OnBnClickedStart(3);
        ASSERT_TRUE(WaitUntil([&] { return AllEnded({3}); }));
        // From the second round on the channel may still show the previous result when the wait
        // looks at it, so it is the join that makes sure this round's counts are in.
        page->JoinThreads();
        EXPECT_EQ(Label(kChannelIds[2].pass), run.pass);
        EXPECT_EQ(Label(kChannelIds[2].fail), run.fail);
        EXPECT_EQ(Label(kChannelIds[2].fpy), run.fpy);
    }
    // Without the factory database no report is written.
    EXPECT_FALSE(fs::exists(dir / "MO1"));
}

// A run whose firmware family has no engine tells the operator with the page's own box and counts as failed.
TEST_F(MultiPageTest, ARunOfAnUnknownPlatformIsAFailWithItsBox)
{
    Load();
    // The platform is taken away only after a good load, because a load that finds no platform
    // leaves the channels unable to start. The change goes through RunOnPage, as the field belongs
    // to the page.
    page->RunOnPage([&] { page->channels.m_nPlatform = FW_PLATFORM_NONE; });
    page->OnBnClickedStart(4);
    ASSERT_TRUE(WaitUntil([&] { return AllEnded({4}); }));
    page->JoinThreads();
    EXPECT_EQ(boxes, std::vector<std::string>{"Error, 103"});
    EXPECT_EQ(State(4), CH_FAIL);
    // The run is booked in the counts although no engine took part; the run count of 0 below shows
    // that.
    EXPECT_EQ(Label(kChannelIds[3].fail), "1");
    EXPECT_EQ(Label(kChannelIds[3].fpy), "0%");
    EXPECT_EQ(Mtk(4).runs.load(), 0);
}

// The upload's end is logged with the module's IMEI, whether the database took the entry or not.
TEST_F(MultiPageTest, AnAutomatedRunUploadsItsHistoryWithTheChannelsImei)
{
    SetMain("Conn_Sql_Server", "1");
    // History is uploaded in an automated mode only; the run of ten channels in manual operation
    // above uploads nothing.
    SetMain("OP_Robot_Multi", "1");
    // Needed for the check of the page's log further down.
    SetMain("Show_Auto_Log", "1");
    db->order = Order("MO1", "RUN", "EC20-OC", "R01A01");
    struct Case {
        bool takes;
        const char* line;
    };
    const Case cases[] = {
        {true, "860000000000055上传HISTORY_STD记录完成"},
        {false, "FAIL, 860000000000055上传HISTORY_STD记录失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        db->uploadTakes = c.takes;
        db->uploads.clear();
        Load();
        // Slot 4 is channel 5. The IMEI is put in by hand, and both the upload and its log line
        // must carry it.
        page->channels.m_strChannelImei[4] = "860000000000055";
        Mtk(5).result = 1;
        page->OnBnClickedStart(5);
        ASSERT_TRUE(WaitUntil([&] { return AllEnded({5}); }));
        page->JoinThreads();
        // One entry in both cases: a refused upload is not tried a second time.
        ASSERT_EQ(db->uploads.size(), 1u);
        const FakeDatabase::Upload& up = db->uploads[0];
        EXPECT_EQ(up.imei, "860000000000055");
        EXPECT_FALSE(up.pass);
        EXPECT_EQ(up.station, "Kestrow_V3.70");
        EXPECT_EQ(up.result, "Download FW Fail");
        EXPECT_EQ(up.note1, PcHostName());
        EXPECT_EQ(up.note2, "MO1");
        std::string log;
        // The text is copied on the page, so the checks below work on a string that nothing else
        // changes.
        page->RunOnPage([&] { log = page->display.log; });
        EXPECT_NE(log.find(std::string(c.line) + "\n"), std::string::npos) << log;
        // Searches on from the end of the line just found, so the outcome is told once. In the
        // second case a line left from the first one stands before that point and does not count.
        EXPECT_EQ(log.find("上传HISTORY_STD记录", log.find(c.line) + std::string(c.line).size()), std::string::npos) << log;
    }
}

TEST_F(MultiPageTest, AReportOfAnOrderWhoseNameLeavesTheWorkFolderIsRefused)
{
    SetMain("Conn_Sql_Server", "1");
    // The name is put both in the settings and in the order. Joined to the work folder it would
    // lead to a folder "escape" beside it, which is where the test looks afterwards.
    SetMain("MO_Name", "../escape");
    db->order = Order("../escape", "RUN", "EC20-OC", "R01A01");
    Load();
    page->OnBnClickedStart(1);
    ASSERT_TRUE(WaitUntil([&] { return AllEnded({1}); }));
    page->JoinThreads();
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "ERROR, 打开LOG文件失败! the order's MO \"../escape\" is not a folder name");
    // A report that cannot be written does not change the result of the download: the channel
    // still passes.
    EXPECT_EQ(State(1), CH_PASS);
}

TEST_F(MultiPageTest, AChannelsPortComboDecidesItsStateAndCaption)
{
    // The ini is changed before the load, as the combos take their stored indexes from it: 0 is
    // "No Use", and 40 lies past the ten listed ports.
    ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "Com_2_Idx", "0").ok());
    ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "Com_3_Idx", "40").ok());
    Load();
    struct Case {
        int channel;
        int state;
        const char* caption;
        bool startEnabled;
    };
    const Case cases[] = {
        {1, CH_READY, "Start 11", true},
        {2, CH_NO_PORT, "No Use", false},   // "No Use" chosen
        {3, CH_NO_PORT, "No Use", false},   // a stored index beyond the list
        {10, CH_READY, "Start 20", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(State(c.channel), c.state) << c.channel;
        EXPECT_EQ(page->display.channels[static_cast<std::size_t>(c.channel - 1)].startCaption, c.caption);
        EXPECT_EQ(page->display.IsEnabled(kChannelIds[c.channel - 1].start), c.startEnabled) << c.channel;
    }
    // A module whose port is found at run time: one "USB" entry, the combo disabled.
    WriteFile(dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\nCOMM_METHOD=1\n");
    // Channel 3 still has the stored index 40, yet is ready after this load: when the port is
    // found at run time, the stored index does not decide.
    Load();
    EXPECT_EQ(page->display.channels[2].portItems, std::vector<std::string>{"USB"});
    // The 3 is the channel's number, not a port's.
    EXPECT_EQ(page->display.channels[2].startCaption, "Start USB3");
    EXPECT_FALSE(page->display.IsEnabled(kChannelIds[2].combo));
    EXPECT_EQ(State(3), CH_READY);
    EXPECT_EQ(page->display.channels[0].progressMax, 400);
}

TEST_F(MultiPageTest, AFailedLoadLeavesNoChannelStartable)
{
    // A firmware of no known platform, and no firmware chosen at all: every channel says why, in the fail colour.
    const std::pair<std::string, const char*> cases[] = {
        {(dir / "fw.ubi").string(), "Error, Tool can not detect platform name!"},
        {"", "Please choose download firmware."},
    };
    for (const auto& [firmware, text] : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "Scat_Cfg_File_Path", firmware).ok());
        // The cases share one page, so the second load also has to replace the texts that the
        // first one left on the channels.
        Load();
        EXPECT_FALSE(page->m_bLoaded);
        for (int n = 1; n <= 10; ++n) {
            EXPECT_EQ(page->display.channels[static_cast<std::size_t>(n - 1)].status, text) << n;
            EXPECT_EQ(State(n), CH_NO_FW) << n;
            // A start without firmware is turned away at once and leaves the state as it was, so
            // there is no thread to wait for.
            page->OnBnClickedStart(n);
            EXPECT_EQ(State(n), CH_NO_FW) << n;
            EXPECT_EQ(page->display.channels[static_cast<std::size_t>(n - 1)].color, kColorFail);
        }
        EXPECT_EQ(Mtk(1).runs.load(), 0);
    }
}

// An Intel package loads whether or not a device of its USB id is there now; without one, channel 1's engine
// keeps the reason (the page shows it nowhere) and the channel whose stored choice is "USB" is ready.
TEST_F(MultiPageTest, AnIntelPackageLoadsWithNoDeviceOfItsIdPresent)
{
    // The page recognises the package by its files; the contents are placeholders. Each of the
    // five files gives one row in the list checked below.
    const fs::path folder = dir / "fw" / "intel";
    for (const char* name : {"PSI.fls", "SLB.fls", "APP_FW.fls", "MOD_A.fls", "MSY.fls"})
        WriteFile(folder / name, "fls");
    ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "Scat_Cfg_File_Path", (folder / "APP_FW.fls").string()).ok());
    Load();
    ASSERT_TRUE(page->m_bLoaded) << page->display.channels[0].status;
    // Index 0 is channel 1, the engine that looked for the USB device during the load.
    const CDownload_Intel& first = page->channels.m_intel[0];
    ASSERT_EQ(first.usbDevId, "VID_058B&PID_0041");
    EXPECT_EQ(first.statusText, "FAIL, Scan_Usb_Dev, Get usb(VID_058B&PID_0041) dev fail!");
    EXPECT_EQ(first.usbDevCount, 0);
    EXPECT_EQ(page->display.rows.size(), 5u);
    for (int n = 1; n <= 10; ++n) {
        // The port list has one entry here, while SetUp stored index n for channel n: index 1
        // fits, and 2 to 10 lie beyond the list.
        EXPECT_EQ(State(n), n == 1 ? CH_READY : CH_NO_PORT) << n;  // only index 1 ("USB") names a port here
        EXPECT_NE(page->display.channels[static_cast<std::size_t>(n - 1)].status, first.statusText) << n;
    }
}

// What the page cannot handle itself shows in its message, since the settings keep the log hidden here.
TEST_F(MultiPageTest, AFirmwareLoadThatThrowsShowsItsReasonAndLeavesTheChannelsStopped)
{
    // Set before the load, since this engine throws while its firmware is being loaded and not
    // during a run.
    Mtk(1).loadThrows = "DA file unreadable";
    // The helper's own check matters here: an exception must not leave the page marked as still
    // checking.
    Load();
    EXPECT_FALSE(page->display.IsShown(IDC_MULTI_LOG));
    EXPECT_FALSE(page->m_bLoaded);
    EXPECT_EQ(Label(IDC_MULTI_LABEL_MESSAGE), "FAIL, DA file unreadable");
    EXPECT_EQ(page->display.messageColor, kColorFail);
    EXPECT_FALSE(page->display.IsEnabled(IDC_MULTI_BTN_START_ALL));
    // Loading stays possible, so the operator can choose another firmware and try again.
    EXPECT_TRUE(page->display.IsEnabled(IDC_MULTI_BTN_LOAD_FW));
}

TEST_F(MultiPageTest, AChannelWhoseEngineThrowsEndsAsFailedWithTheReasonShownAndStartsAgain)
{
    Load();
    ASSERT_TRUE(page->m_bLoaded);
    ASSERT_FALSE(page->display.IsShown(IDC_MULTI_LOG));
    Mtk(2).runThrows = "flash library gone";
    page->OnBnClickedStart(2);
    ASSERT_TRUE(WaitUntil([&] { return AllEnded({2}); }));
    page->JoinThreads();
    EXPECT_EQ(State(2), CH_FAIL);
    EXPECT_EQ(page->display.channels[1].color, kColorFail);
    EXPECT_EQ(Label(IDC_MULTI_LABEL_MESSAGE), "FAIL, flash library gone");
    EXPECT_EQ(page->display.messageColor, kColorFail);
    // An exception must give the start button back just as a normal end does, or the page could
    // not be used again without a restart.
    EXPECT_TRUE(page->display.IsEnabled(IDC_MULTI_BTN_START_ALL));

    Mtk(2).runThrows.clear();
    page->OnBnClickedStart(2);
    // The run that threw has counted as the first. The channel still shows CH_FAIL from it, so
    // AllEnded alone could be true at once; the count of 2 shows that the second run has reached
    // its engine.
    ASSERT_TRUE(WaitUntil([&] { return Mtk(2).runs.load() == 2 && AllEnded({2}); }));
    page->JoinThreads();
    EXPECT_EQ(State(2), CH_PASS);
}

TEST_F(MultiPageTest, TheDownloadMessagesUpdateTheirChannels)
{
    Load();
    // The message handlers are called directly, with no download running, so each effect can be
    // seen alone.
    page->channels.OnProgressPercent(2, 40);
    page->channels.OnProgressPercent(2, 40);
    EXPECT_EQ(page->display.channels[1].progressPos, 40);  // the same percent steps once
    // Channel 0 addresses all ten channels, and the result value 2 selects the pass colour.
    page->channels.OnResultColor(0, 2);
    for (const MultiChannelDisplay& ch : page->display.channels)
        EXPECT_EQ(ch.color, kColorPass);
    page->channels.OnStatusText(4, "before");
    page->channels.OnDlMode(4, 1);  // MediaTek firmware: no download-mode text
    EXPECT_EQ(page->display.channels[3].status, "before");
    // Channel 11 is outside 1 to 10 and belongs to no display; the call has to come back without
    // effect.
    page->channels.OnStatusText(11, "nowhere");
    page->channels.OnStatusText(0, "all");
    for (const MultiChannelDisplay& ch : page->display.channels)
        EXPECT_EQ(ch.status, "all");
}

// A Qualcomm engine that moves to a new port during its run names it on its channel's Start button; the page
// then reads its controls. A port change for channel 0 names it on all ten.
TEST_F(MultiPageTest, APortChangeDuringARunRelabelsTheStartButton)
{
    const fs::path firmware = dir / "fw" / "R02A01" / "NON-HLOS.mbn";
    WriteFile(firmware, "image");
    ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "Scat_Cfg_File_Path", firmware.string()).ok());
    int reads = 0;
    // Stands in for reading the window's controls and only counts. The variable lives in this
    // test, so the threads are joined before it ends.
    page->readControls = [&reads] { ++reads; };
    Load();
    ASSERT_TRUE(page->m_bLoaded);
    // Index 1 is channel 2; its engine reports this port name in the middle of its run.
    factory.qualcomms[1]->scriptNewPort = "QDLoader 27";
    page->OnBnClickedStart(2);
    ASSERT_TRUE(WaitUntil([&] { return AllEnded({2}); }));
    page->JoinThreads();
    // Kept so that the last check counts only what ChStart adds.
    const int readsAfterRun = reads;
    EXPECT_EQ(page->display.channels[1].startCaption, "Start QDLoader 27");
    EXPECT_EQ(page->display.channels[0].startCaption, "Start 11");
    EXPECT_EQ(page->display.channels[2].startCaption, "Start 13");
    page->ChStart(0, "31");
    for (const MultiChannelDisplay& ch : page->display.channels)
        EXPECT_EQ(ch.startCaption, "Start 31");
    // One read of the controls for the call, not one for each of the ten relabelled channels.
    EXPECT_EQ(reads, readsAfterRun + 1);
    EXPECT_TRUE(boxes.empty());
}

// The baud index from Multi_Config.ini sets every channel's engines; one outside the eight rates is refused with
// its box for each channel and sets nothing.
TEST_F(MultiPageTest, ABaudIndexOutsideTheRatesIsRefusedAndSetsNothing)
{
    struct Case {
        const char* stored;
        int code;   // the MediaTek library's code every engine has afterwards
        int rate;   // the Qualcomm engines' rate
        std::size_t boxes;
    };
    // The order of the cases matters: they run on one page, and a refused index must leave the
    // rate of the case before it. After "7" has set 921600, "8" keeps it; after "0" has set 9600,
    // "-1" keeps it. The valid indexes are 0 to 7.
    const Case cases[] = {
        {"7", 1, 921600, 0},
        {"8", 1, 921600, 10},   // refused: the last good rate stays
        {"0", 8, 9600, 0},
        {"-1", 8, 9600, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "BR_Multi", c.stored).ok());
        {
            std::lock_guard lock(boxMutex);
            boxes.clear();
        }
        Load();
        // A refused baud index does not stop the firmware from loading.
        ASSERT_TRUE(page->m_bLoaded);
        for (int n = 1; n <= kChannels; ++n) {
            EXPECT_EQ(Mtk(n).baudCode, c.code) << n;
            EXPECT_EQ(factory.qualcomms[static_cast<std::size_t>(n - 1)]->baudRate, c.rate) << n;
        }
        std::lock_guard lock(boxMutex);
        // Builds the expected list as that many copies of the text: ten boxes for a refused index,
        // an empty list for a good one.
        EXPECT_EQ(boxes, std::vector<std::string>(c.boxes, "Error, Set_Baud_Rate_Cla_Numb, BR_index wrong!"));
    }
}

TEST_F(MultiPageTest, TheRepeatedTestWaitsForTheChannelsItStartedAndSwitchesTheSupplyEachRound)
{
    // Index 0 takes the port from channels 4 to 10, so the repeated test has channels 1 to 3 to
    // start.
    for (int n = 4; n <= 10; ++n)
        ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "Com_" + std::to_string(n) + "_Idx", "0").ok());
    SetMain("AUTO_TEST", "1");
    // The number of rounds.
    SetMain("AUTO_TEST_TIME", "2");
    Load();
    std::mutex supplyMutex;
    std::vector<bool> supply;
    // The hook holds references to locals of this test, so the repeated test must be over and its
    // threads joined before they go out of scope.
    page->power.powerSupply = [&](bool on) {
        std::lock_guard lock(supplyMutex);
        supply.push_back(on);
        return true;
    };
    // Channel 2 fails in each round; neither the other channels nor the next round may be held up
    // by that.
    Mtk(2).result = 1;
    page->OnBnClickedStartAll();
    ASSERT_TRUE(WaitUntil([&] { return !page->m_bAutoRunning.load(); }));
    page->JoinThreads();
    // On before and off after each of the two rounds. Read without the lock, as the threads have
    // been joined.
    EXPECT_EQ(supply, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(Mtk(1).runs.load(), 2);
    EXPECT_EQ(Mtk(4).runs.load(), 0);
    // Closed before reading, so that lines still held in a buffer reach the file.
    page->reports.CloseChannelLogs();
    // The repeated test writes its summary to channel 10's log, even though channel 10 has no port
    // here and does not run.
    const std::string log = ReadFile(dir / "log" / "Debug_Log_File_10.log");
    // Rounds and channels count from 0 in these lines: "Time0-CH1" is the first round of channel
    // 2, the one scripted to fail, and its line carries the reason.
    for (const char* line : {"Time0-CH0:PASS", "Time0-CH1:FAIL-(FAIL, Download firmware failed!)", "Time0-CH2:PASS",
                             "Time1-CH0:PASS", "Time1-CH2:PASS"})
        EXPECT_NE(log.find(std::string(" <--> ") + line + "\n"), std::string::npos) << line;
    // CH3 would be channel 4, the first one without a port: a channel that was not started gets no
    // line.
    EXPECT_EQ(log.find("CH3"), std::string::npos);
}

// The repeated test's log on a full device: every line is lost, which a box tells once with the file and the
// reason; the test runs its rounds all the same.
TEST_F(MultiPageTest, AChannelLogThatCannotBeWrittenIsToldOnce)
{
    // Leaves channel 1 as the only one with a port.
    for (int n = 2; n <= 10; ++n)
        ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "Com_" + std::to_string(n) + "_Idx", "0").ok());
    SetMain("AUTO_TEST", "1");
    SetMain("AUTO_TEST_TIME", "2");
    const fs::path log = dir / "log" / "Debug_Log_File_10.log";
    // The folder must exist before the link can be made in it, and the link before the first line
    // is logged.
    fs::create_directories(log.parent_path());
    // On Linux /dev/full can be opened, but each write to it fails with "No space left on device",
    // so the failure comes from the write and not from the open.
    fs::create_symlink("/dev/full", log);
    Load();
    page->power.powerSupply = [](bool) { return true; };
    page->OnBnClickedStartAll();
    ASSERT_TRUE(WaitUntil([&] { return !page->m_bAutoRunning.load(); }));
    page->JoinThreads();
    // Closing comes before the check of the boxes, so a failure on closing would show up as a
    // second box.
    page->reports.CloseChannelLogs();
    EXPECT_EQ(Mtk(1).runs.load(), 2);
    std::lock_guard lock(boxMutex);
    EXPECT_EQ(boxes, std::vector<std::string>{"ERROR, The log file " + log.string() +
                                              " cannot be written (No space left on device); its lines are lost, the "
                                              "run goes on."});
}

TEST_F(MultiPageTest, StopAllEndsTheRepeatedTestAfterItsRoundWithTheSupplyOff)
{
    SetMain("AUTO_TEST", "1");
    // Five rounds are asked for, so the single run found at the end shows that the stop took
    // effect.
    SetMain("AUTO_TEST_TIME", "5");
    Load();
    // Counts the switch-offs only; atomic because the hook is called while the test's own thread
    // is busy elsewhere.
    std::atomic<int> offs{0};
    page->power.powerSupply = [&](bool on) {
        offs += on ? 0 : 1;
        return true;
    };
    // Nothing releases these gates later on, so the stop itself has to end the waiting downloads.
    for (int n = 1; n <= 10; ++n)
        Mtk(n).gate.Hold();
    page->OnBnClickedStartAll();
    // Every channel waits inside its download (its engine has sent its first status).
    ASSERT_TRUE(WaitUntil([&] {
        for (int n = 1; n <= 10; ++n)
        {
            std::string status;
            page->RunOnPage([&] { status = page->channels.m_strLastStatus[static_cast<std::size_t>(n - 1)]; });
            // The text is copied on the page first. A run count would not do here: the stop has to
            // meet engines that have already reported that they wait.
            if (status != kTextWaiting)
                return false;
        }
        return true;
    }));
    page->OnBnClickedStopAll();  // the MediaTek downloads stop, and no further round starts
    ASSERT_TRUE(WaitUntil([&] { return !page->m_bAutoRunning.load(); }));
    page->JoinThreads();
    // One round was begun and it ended in the normal way, with the supply switched off once.
    EXPECT_EQ(offs.load(), 1);
    EXPECT_EQ(Mtk(1).runs.load(), 1);
    // A download that was stopped counts as failed.
    EXPECT_EQ(State(1), CH_FAIL);
}

TEST_F(MultiPageTest, TheRepeatedTestWithNoRoundsStartsNothing)
{
    SetMain("AUTO_TEST", "1");
    SetMain("AUTO_TEST_TIME", "0");
    Load();
    page->OnBnClickedStartAll();
    // The flag may be down already when this first looks; the join after it makes sure that a
    // thread, if one was started, is over.
    ASSERT_TRUE(WaitUntil([&] { return !page->m_bAutoRunning.load(); }));
    page->JoinThreads();
    EXPECT_EQ(Mtk(1).runs.load(), 0);
}

TEST_F(MultiPageTest, ThePagesOwnKeysAreSavedAndReadBack)
{
    page->LoadMultiIni();
    // The ini written by SetUp has no BR_Multi, so this value can only be the default.
    EXPECT_EQ(page->settings.m_nBaudIdx, 6);  // BR_Multi's default
    page->settings.m_nBaudIdx = 3;
    page->settings.m_nDloadIdx = 2;
    // Slot 9 is channel 10, stored under Com_10_Idx.
    page->settings.m_nComIdx[9] = 7;
    ASSERT_TRUE(page->SaveMultiIni());
    const fs::path ini = dir / "Multi_Config.ini";
    EXPECT_EQ(ReadProfileString(ini, "Multi", "Version", ""), "V4.30.04");
    EXPECT_EQ(ReadProfileString(ini, "Multi", "BR_Multi", ""), "3");
    EXPECT_EQ(ReadProfileString(ini, "Multi", "Ctrl_Dl_Type", ""), "2");
    EXPECT_EQ(ReadProfileString(ini, "Multi", "Com_10_Idx", ""), "7");
    // Overwritten in memory, so the 3 seen after the load must have come from the file.
    page->settings.m_nBaudIdx = 0;
    page->LoadMultiIni();
    EXPECT_EQ(page->settings.m_nBaudIdx, 3);
}

TEST(ConfigMulti, AnIniWithoutMainGivesTheDefaults)
{
    const fs::path dir = MakeTempDir("kestrow-config");
    CConfigMulti config;
    config.m_strIniPath = (dir / "Multi_Config.ini").string();
    // Set to the opposite of the default, so the 1 found below proves that LoadSettings assigns it
    // and does not merely leave the field alone.
    config.m_nConnSqlServer = 0;
    // No ini has been written in the new folder, so each value checked below is a default. The
    // robot's baud index 1 stands for 9600.
    config.LoadSettings();
    EXPECT_EQ(config.m_nOpMode, OP_MANUAL);
    EXPECT_EQ(config.m_nRobotPortIdx, 0);
    EXPECT_EQ(config.m_nRobotBaudIdx, 1);
    EXPECT_EQ(config.RobotBaud(), 9600u);
    EXPECT_EQ(config.m_nShowAutoLog, 0);
    EXPECT_EQ(config.m_nConnSqlServer, 1);
    EXPECT_EQ(config.m_strMoName, "");

    config.m_nOpMode = OP_SEMI_FIXTURE;
    config.m_nRobotPortIdx = 5;
    config.m_nShowAutoLog = 1;
    config.m_nConnSqlServer = 0;
    config.m_strMoName = "MO 7";
    ASSERT_TRUE(config.SaveSettings());
    EXPECT_EQ(ReadProfileString(config.m_strIniPath, "Main", "Show_Auto_Log", ""), "1");
    EXPECT_EQ(ReadProfileString(config.m_strIniPath, "Main", "Conn_Sql_Server", ""), "0");
    // A second object with its own fields: what it holds after loading has come through the file.
    CConfigMulti again;
    again.m_strIniPath = config.m_strIniPath;
    again.LoadSettings();
    EXPECT_EQ(again.m_nOpMode, OP_SEMI_FIXTURE);
    EXPECT_EQ(again.m_strMoName, "MO 7");

    // A stored robot port index beyond the ports of this PC selects the first port.
    again.portLister = [](std::vector<PortChoice>* ports, int) {
        *ports = {{3, "/dev/a"}, {9, "/dev/b"}};
        return true;
    };
    EXPECT_EQ(again.FillComCombo(), (std::vector<std::string>{"3", "9"}));
    // The stored index 5 does not fit a list of two, so it falls back to 0, and the robot's port
    // becomes COM number 3, the first entry.
    EXPECT_EQ(again.m_nRobotPortIdx, 0);
    EXPECT_EQ(again.RobotPort(), 3);
    fs::remove_all(dir);
}

// ---- Write Flash ----

struct FlashCase {
    const char* name;
    std::vector<std::string> listed;     // FLASH1.. before
    std::vector<std::string> recorded;   // the channels' refused IDs, in channel order
    std::vector<std::string> after;      // FLASH1.. after
    // Refused IDs for which the list had no room left.
    std::vector<std::string> notWritten;
};

class FlashIdTable : public ::testing::TestWithParam<FlashCase> {};

TEST_P(FlashIdTable, NewIdsGoAfterTheLastEntry)
{
    const FlashCase& c = GetParam();
    const fs::path dir = MakeTempDir("kestrow-flash");
    const std::string ini = (dir / "Params_Main.ini").string();
    // FLASH_NUM gives the number of entries and the keys count from 1, so two listed IDs give
    // FLASH_NUM=2, FLASH1 and FLASH2.
    std::string text = "[FLASH]\nFLASH_NUM=" + std::to_string(c.listed.size()) + "\n";
    for (std::size_t i = 0; i < c.listed.size(); ++i)
        text += "FLASH" + std::to_string(i + 1) + "=" + c.listed[i] + "\n";
    WriteFile(ini, text);
    const FlashIdWrite result = WriteNewFlashIds(ini, c.recorded);
    // A list that is full is not a write failure; it is told through notWritten instead.
    EXPECT_FALSE(result.writeFailed);
    EXPECT_EQ(result.notWritten, c.notWritten);
    // Read back from the file, so the writer must raise FLASH_NUM together with adding the keys;
    // an entry beyond the count would not be seen here.
    const int count = ReadProfileInt(ini, "FLASH", "FLASH_NUM", 0);
    std::vector<std::string> after;
    for (int i = 1; i <= count; ++i)
        after.push_back(ReadProfileString(ini, "FLASH", "FLASH" + std::to_string(i), ""));
    EXPECT_EQ(after, c.after);
    fs::remove_all(dir);
}

// The list ends at eight entries. In the last case seven are taken, so the first new ID becomes
// FLASH8 and the second one is handed back as not written. An ID that is already listed, or was
// just added for an earlier channel, is skipped without ending the loop over the channels.
INSTANTIATE_TEST_SUITE_P(
    WriteFlash, FlashIdTable,
    ::testing::Values(
        FlashCase{"OneNewId", {"0x00EF4018", "0x00C22017"}, {"0x00204016"}, {"0x00EF4018", "0x00C22017", "0x00204016"}, {}},
        FlashCase{"NothingRecorded", {"0x00EF4018"}, {}, {"0x00EF4018"}, {}},
        FlashCase{"AListedIdDoesNotStopLaterChannels",
                  {"0x00EF4018"},
                  {"0x00EF4018", "0x00204016"},
                  {"0x00EF4018", "0x00204016"},
                  {}},
        FlashCase{"TwoChannelsWithDifferentIdsGetTwoKeys",
                  {},
                  {"0x00204016", "0x00C22017"},
                  {"0x00204016", "0x00C22017"},
                  {}},
        FlashCase{"TheSameIdOnTwoChannelsIsListedOnce", {}, {"0x00204016", "0x00204016"}, {"0x00204016"}, {}},
        FlashCase{"AFullListTakesNoMore",
                  {"0x1", "0x2", "0x3", "0x4", "0x5", "0x6", "0x7"},
                  {"0x00204016", "0x00C22017"},
                  {"0x1", "0x2", "0x3", "0x4", "0x5", "0x6", "0x7", "0x00204016"},
                  {"0x00C22017"}}),
    [](const ::testing::TestParamInfo<FlashCase>& info) { return info.param.name; });

TEST(FlashIds, OnlyTheFirstEightEntriesAreRead)
{
    const fs::path dir = MakeTempDir("kestrow-flash");
    const std::string ini = (dir / "Params_Main.ini").string();
    std::string text = "[FLASH]\nFLASH_NUM=9\n";
    for (int i = 1; i <= 9; ++i)
        text += "FLASH" + std::to_string(i) + "=0x" + std::to_string(i) + "\n";
    WriteFile(ini, text);
    EXPECT_EQ(ReadFlashIds(ini).size(), 8u);
    // It is the ninth entry that is dropped; the first eight keep their order.
    EXPECT_EQ(ReadFlashIds(ini).back(), "0x8");
    fs::remove_all(dir);
}

TEST_F(MultiPageTest, WriteFlashAddsTheChannelsRefusedIdsOnceAndTheEnginesAcceptThemAfterTheNextLoad)
{
    // This replaces the whole file, so the [EC20] section of SetUp has to be repeated.
    WriteFile(dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n[FLASH]\nFLASH_NUM=2\nFLASH1=0x00EF4018\nFLASH2=0x00C22017\n");
    Load();
    // Channel 1 reports an ID that is new, channel 7 one that FLASH1 already holds.
    page->channels.m_mtk[0]->newFlashId = "0x00204016";
    page->channels.m_mtk[6]->newFlashId = "0x00EF4018";
    page->WriteFlashIds();
    const fs::path ini = dir / "Params_Main.ini";
    EXPECT_EQ(ReadProfileString(ini, "FLASH", "FLASH3", ""), "0x00204016");
    EXPECT_EQ(ReadProfileInt(ini, "FLASH", "FLASH_NUM", 0), 3);
    // Both are cleared, the one that was written and the one that was already listed, so a second
    // press finds nothing to add.
    EXPECT_TRUE(page->channels.m_mtk[0]->newFlashId.empty());
    EXPECT_TRUE(page->channels.m_mtk[6]->newFlashId.empty());
    // A second press writes nothing again.
    page->WriteFlashIds();
    EXPECT_EQ(ReadProfileInt(ini, "FLASH", "FLASH_NUM", 0), 3);
    // The engines go on with the two IDs of their last load; the file alone has changed so far.
    EXPECT_TRUE(page->channels.m_mtk[0]->acceptedFlashIds.size() == 2u);
    Load();
    for (const auto& mtk : page->channels.m_mtk)
        EXPECT_EQ(mtk->acceptedFlashIds, (std::vector<std::string>{"0x00EF4018", "0x00C22017", "0x00204016"}));
}

// ---- Passwords ----

TEST(Passwords, TheEntryIsUpperCasedAndComparedWhole)
{
    struct Case {
        const char* entry;
        const char* expected;
        bool match;
    };
    // Only the typed text is turned to upper case, not the stored password, and the two are then
    // compared over their full length.
    const Case cases[] = {
        {"QWERTYU", "QWERTYU", true},
        {"qwertyu", "QWERTYU", true},         // typed in lower case
        {"QwErTyU", "QWERTYU", true},
        {"QWERTY", "QWERTYU", false},         // shorter
        {"QWERTYUI", "QWERTYU", false},       // longer
        {"WRITE_FLAS", "WRITE_FLAS", true},
        {"write_flas", "WRITE_FLAS", true},
        {"", "", false},                      // a password never set accepts nothing
        {"abc", "abc", false},                // a stored lower-case password cannot be typed
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordMatches(c.entry, c.expected), c.match) << c.entry << " / " << c.expected;
}

TEST(Passwords, TheyAreSettingsOfTheSecretsFile)
{
    const fs::path dir = MakeTempDir("kestrow-secrets");
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // There is no secrets file yet. The same functions find a value below once it exists, so they
    // read the file at each call.
    EXPECT_FALSE(OperatorPassword().has_value());
    EXPECT_FALSE(WriteFlashPassword().has_value());
    WriteFile(dir / "kestrow" / "secrets.ini", "[Passwords]\nOperator=ABCDEFG\nWriteFlash=\n");
    ::chmod((dir / "kestrow" / "secrets.ini").c_str(), 0600);
    EXPECT_EQ(OperatorPassword().value_or(""), "ABCDEFG");
    EXPECT_FALSE(WriteFlashPassword().has_value());  // empty counts as not set
    fs::remove_all(dir);
}

// ---- Firmware names ----

TEST(ExpectedFirmware, TheFileOrItsPackageFolderMustCarryTheExactName)
{
    struct Case {
        const char* path;
        const char* expected;
        bool match;
    };
    const Case cases[] = {
        {"/fw/R01A01/MT6261_scatter.txt", "R01A01", true},   // the package folder
        {"/fw/R01A01.mbn", "R01A01", true},                  // the file without its extension
        {"/fw/R01A011/MT6261_scatter.txt", "R01A01", false}, // a name that only begins with it
        {"/fw/V1.0.1/scatter.txt", "V1.0", false},
        {"/fw/xR01A01/scatter.txt", "R01A01", false},
        {"/fw/R01A01/scatter.txt", "", false},               // no expected name
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirmwareMatchesExpected(c.path, c.expected), c.match) << c.path << " / " << c.expected;
    // The name ends before the first semicolon.
    EXPECT_EQ(CutSwVersion("R01A01;extra"), "R01A01");
    // A semicolon in the first place cuts nothing, so the result is not an empty name.
    EXPECT_EQ(CutSwVersion(";R01A01"), ";R01A01");
    EXPECT_EQ(CutSwVersion("R01A01"), "R01A01");
}

TEST_F(MultiPageTest, LoadFwFilesOnlineRefusesAFileOfAnotherFirmware)
{
    SetMain("Conn_Sql_Server", "1");
    // Called a second time on the same page, because SetUp opened it with the database off.
    page->OnInitDialog();  // the page opens with the database on
    // Before any order was read nothing is expected, so every file is refused.
    EXPECT_FALSE(page->AcceptChosenFirmware(scatter.string()));
    EXPECT_EQ(page->display.channels[0].status, "Please check download firmware.");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please check download firmware(在线方式)!");
    db->order = Order("MO1", "RUN", "EC20-OC", "R01A01");
    // This load reads the order, and from here on R01A01 is the expected name.
    Load();
    EXPECT_TRUE(page->AcceptChosenFirmware(scatter.string()));
    EXPECT_TRUE(page->m_bLoaded);
    // This file was never created: the name of its folder is enough to refuse it.
    EXPECT_FALSE(page->AcceptChosenFirmware((dir / "fw" / "R01A011" / "a.txt").string()));
}

// The image list of a 9X07 (type 3) or 9X45 (type 7) package: with a firehose programmer it names the folder
// that holds the "firehose" folder, the programmer and the package's images there; without one, the streaming
// programmers. A firehose package outside such a folder is refused in a message box.
TEST_F(MultiPageTest, QualcommImageListOfChipTypes3And7FollowsTheFirehoseFolder)
{
    using Rows = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        int chip;
        const char* folder;
        bool firehose;
        Rows rows;
        std::vector<std::string> boxes;
    };
    const std::string prog = "/fw/firehose/prog_nand_firehose_9x07.mbn";
    // The folder that counts is the one holding the chosen file. "FireHose_9x45" is accepted as
    // well, so neither upper and lower case nor a suffix matters. File_Path is the folder above
    // it, where sbl1.mbn and tz.mbn are looked for. In "images" the firehose package is refused
    // and the list stays empty, while a package without firehose needs no such folder.
    const Case cases[] = {
        {3, "fw/R02A01/firehose", true,
         {{"File_Path", (dir / "fw/R02A01").string()}, {"prog_nand_firehose_9x07.mbn", prog},
          {"sbl1.mbn", (dir / "fw/R02A01/sbl1.mbn").string()}, {"tz.mbn", (dir / "fw/R02A01/tz.mbn").string()}},
         {}},
        {7, "fw/R03A01/FireHose_9x45", true,
         {{"File_Path", (dir / "fw/R03A01").string()}, {"prog_nand_firehose_9x07.mbn", prog},
          {"sbl1.mbn", (dir / "fw/R03A01/sbl1.mbn").string()}, {"tz.mbn", (dir / "fw/R03A01/tz.mbn").string()}},
         {}},
        {3, "fw/R04A01/images", true, {}, {"Fireware File is ERROR"}},
        {7, "fw/R05A01", false, {{"prog_nand_firehose.mbn", "/fw/prog.mbn"}, {"rawprogram.xml", "/fw/raw.xml"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path firmware = dir / c.folder / "NON-HLOS.mbn";
        WriteFile(firmware, "image");
        ASSERT_TRUE(WriteProfileString(dir / "Multi_Config.ini", "Multi", "Scat_Cfg_File_Path", firmware.string()).ok());
        // The script goes to the engines of all ten channels before the load, which is when they
        // are asked for the chip and its files.
        for (testing::ScriptedQualcommEngine* qc : factory.qualcomms) {
            qc->scriptChip = c.chip;
            qc->scriptFirehose = c.firehose;
        }
        {
            std::lock_guard lock(boxMutex);
            // Boxes of the case before are dropped, as the comparison below is with the whole
            // list.
            boxes.clear();
        }
        Load();
        Rows rows;
        for (const FileRow& row : page->display.rows)
            rows.emplace_back(row.name, row.path);
        // Names, paths and order must all agree.
        EXPECT_EQ(rows, c.rows);
        std::lock_guard lock(boxMutex);
        EXPECT_EQ(boxes, c.boxes);
    }
}

}  // namespace
}  // namespace corv::kestrow
