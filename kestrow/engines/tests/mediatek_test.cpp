// The MediaTek engine against fake vendor libraries: the fakes keep a loaded scatter file's images, drive
// the download's callbacks and hold a module file system for META mode, as the real libraries report them.
#include "kestrow/engines/mediatek/download_mtk.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

// g++ 12 warns wrongly about overlapping copies when short literals are assigned or appended at -O2.
#pragma GCC diagnostic ignored "-Wrestrict"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <sstream>
#include <thread>

#include "kestrow/engines/common/notice.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corv::kestrow::mediatek_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Checks how CDownload_MTK turns library codes, callbacks and port lists into status texts, page
// messages and stop values. MediaTek::SetUp installs a FakeFlash and a FakeMeta and then builds
// the engine, and the tests script the fakes' public fields between engine calls. A run needs
// LoadAll before Download_FW; the NV tests also load a pattern file and start META in between.
// RecordingEngineSink and the notice handler collect what the page and the user are told. The last
// test uses the program's own binding instead, without the engine, in a forked child.
class FakeFlash : public IMtkFlashLibrary {
public:
    // The key is the string a method hands to Call, which is not the method's name for three of
    // them: DL_GetBootloaderInfo uses "BootloaderInfo", DL_Rom_GetInfoAll "GetInfoAll" and
    // DL_Rom_SetEnableAttr "SetEnable". A key that fits no call has no effect.
    std::map<std::string, int> fail;  // call name -> code it returns
    MtkRomSetting setting{2, {}};
    std::vector<MtkRomInfo> roms;
    MtkDownloadInfo info;
    // Plays the library's part of a download: it checks the request, drives the callbacks and may
    // watch the stop value. While it is empty, FlashDownload returns 0 at once.
    std::function<int(const MtkFlashRequest&, const MtkFlashCallbacks&, std::atomic<int>*)> download;
    Strings calls;
    // Image index to the last flag set, written by both SetEnableAttr variants. Unloading does not
    // empty it, so a test that compares the whole map clears it before the load it looks at.
    std::map<int, bool> enabled;

    int Call(const std::string& name)
    {
        calls.push_back(name);
        auto it = fail.find(name);
        return it == fail.end() ? 0 : it->second;
    }
    // The handle is written before the scripted code is looked up, so a call made to fail still
    // hands one back. DL_Create does the same with another value.
    int DA_Create(MtkHandle* da) override { *da = 11; return Call("DA_Create"); }
    int DA_Load(MtkHandle, const std::string&) override { return Call("DA_Load"); }
    int DA_Unload(MtkHandle) override { return Call("DA_Unload"); }
    int DA_Destroy(MtkHandle*) override { return Call("DA_Destroy"); }
    int GetROMSetting(const std::string&, MtkRomSetting* s) override { *s = setting; return Call("GetROMSetting"); }
    int DL_Create(MtkHandle* dl) override { *dl = 22; return Call("DL_Create"); }
    int DL_CreateROMEntries(MtkHandle, const MtkRomSetting&) override { return Call("DL_CreateROMEntries"); }
    int DL_AutoLoadByScatRegionName(MtkHandle, const std::string&) override
    {
        return Call("DL_AutoLoadByScatRegionName");
    }
    int DL_AutoLoadROMFiles(MtkHandle) override { return Call("DL_AutoLoadROMFiles"); }
    int DL_SetPacketLength(MtkHandle, int) override { return Call("DL_SetPacketLength"); }
    int DL_GetBootloaderInfo(MtkHandle, bool* present) override { *present = true; return Call("BootloaderInfo"); }
    int DL_BL_SetEnableAttr(MtkHandle, bool) override { return Call("DL_BL_SetEnableAttr"); }
    int DL_GetCount(MtkHandle, int* n) override { *n = static_cast<int>(roms.size()); return Call("DL_GetCount"); }
    // Returns the list as the test wrote it; flags set through SetEnableAttr show up only in the
    // list of DL_Rom_GetInfoAll_Ex.
    int DL_Rom_GetInfoAll(MtkHandle, std::vector<MtkRomInfo>* r) override { *r = roms; return Call("GetInfoAll"); }
    int DL_Rom_SetEnableAttr(MtkHandle, int i, bool on) override { enabled[i] = on; return Call("SetEnable"); }
    int DL_GetCount_Ex(MtkHandle, int* n) override
    {
        *n = static_cast<int>(roms.size());
        return Call("DL_GetCount_Ex");
    }
    int DL_Rom_GetInfoAll_Ex(MtkHandle, std::vector<MtkRomInfo>* r) override
    {
        *r = roms;
        // Lays the flags set so far over a copy of the scripted list. An index past the end is
        // skipped, because the map can still hold entries from a longer list that a test has since
        // replaced.
        for (auto& [i, on] : enabled)
            if (i < static_cast<int>(r->size()))
                (*r)[static_cast<std::size_t>(i)].enabled = on;
        return Call("DL_Rom_GetInfoAll_Ex");
    }
    int DL_Rom_SetEnableAttr_Ex(MtkHandle, int i, bool on) override
    {
        enabled[i] = on;
        return Call("DL_Rom_SetEnableAttr_Ex");
    }
    int DL_GetInfo_Ex(MtkHandle, MtkDownloadInfo* i) override { *i = info; return Call("DL_GetInfo_Ex"); }
    int DL_Rom_UnloadAll(MtkHandle) override { return Call("DL_Rom_UnloadAll"); }
    int DL_Destroy(MtkHandle*) override { return Call("DL_Destroy"); }
    // Does not go through Call, so an entry in fail cannot make it fail; a test scripts the result
    // by setting download.
    int FlashDownload(const MtkFlashRequest& request, const MtkFlashCallbacks& cb, std::atomic<int>* stop) override
    {
        calls.push_back("FlashDownload");
        return download ? download(request, cb, stop) : 0;
    }
    // Only code 5 has a name of its own, which lets the download failure test tell the library's
    // words from the general text that the load steps get.
    std::string StatusText(int code) override { return code == 5 ? "S_DA_TIMEOUT" : "S_UNKNOWN"; }
    void SetDebugLog(bool) override {}
};

// A module's file system in META mode: folder -> file names, with what was deleted.
class FakeMeta : public IMtkMetaLibrary {
public:
    // A folder that is missing here and one with an empty list look the same to the engine:
    // FindStart reports that nothing was found.
    std::map<std::string, Strings> folders;
    Strings deleted;
    int connectResult = 0;
    int deleteResult = 0;
    std::map<std::string, int> deleteResults;  // name -> code its deletion returns instead
    int findStartResult = 0;
    // Passing runs rely on this default: the engine goes on with the listing when FindGetFileInfo
    // returns 39, while the 13 of a failure row ends the clearing.
    int findInfoResult = 39;
    int findCloseResult = 0;
    int disconnectResult = 0;
    // Runs inside Delete after the path has been recorded, so a stop requested here comes after a
    // deletion that is already in the list.
    std::function<void()> onDelete;
    // Set by Disconnect even when that call reports a failure, and not reset by a new connection;
    // a test that runs more than once puts it back to false itself.
    bool disconnected = false;

    int handleResult = 0;
    int initResult = 0;
    // Each request is kept, a refused one too, so a test can check port, transport and timeout
    // whatever connectResult says.
    std::vector<MtkMetaRequest> connections;
    // The module answers the connection from its boot ROM, not in META mode: the library calls the engine
    // back, and this is how long the engine's call held it.
    bool bootsFromBrom = false;
    std::chrono::steady_clock::duration bootCallback{};

    int GetAvailableHandle(MtkHandle* h) override { *h = 33; return handleResult; }
    int Init(MtkHandle) override { return initResult; }
    int ConnectWithTarget(MtkHandle, const MtkMetaRequest& request, std::atomic<int>*) override
    {
        connections.push_back(request);
        // The boot callback runs only for a connection that will succeed. It is timed around the
        // engine's own code, so bootCallback shows how long the engine kept the library waiting.
        if (connectResult == 0 && bootsFromBrom && request.bootInBrom) {
            const auto start = std::chrono::steady_clock::now();
            request.bootInBrom();
            bootCallback = std::chrono::steady_clock::now() - start;
        }
        return connectResult;
    }
    int FindStart(MtkHandle, const std::string& folder, const std::string&, MtkHandle* search) override
    {
        // The folder is looked up before findStartResult counts, so a scripted start failure shows
        // only on a folder that holds files.
        auto it = folders.find(folder);
        if (it == folders.end() || it->second.empty())
            return 7;  // nothing found
        if (findStartResult != 0)
            return findStartResult;
        // The search walks a copy of the list. There is one position for the whole fake, so a
        // second FindStart replaces the listing of the first.
        m_listing = it->second;
        m_at = 0;
        *search = 44;
        return 0;
    }
    // Valid only after FindStart has returned 0 and until FindNext has reported the end; outside
    // that span m_at can lie past the listing.
    int FindGetFileInfo(MtkHandle, std::string* name) override
    {
        *name = m_listing[m_at];
        return findInfoResult;
    }
    // Steps first and then tests. With two files the first call moves to index 1 and returns 0,
    // the second moves to 2 and returns 3, which ends the listing.
    int FindNext(MtkHandle) override { return ++m_at < m_listing.size() ? 0 : 3; }
    int FindClose(MtkHandle*) override { return findCloseResult; }
    int Delete(MtkHandle, const std::string& path) override
    {
        // Only recorded: the name stays in folders, so the next run over the same folder lists it
        // again. The tests expect plain names here, with no folder in front.
        deleted.push_back(path);
        if (onDelete)
            onDelete();
        auto it = deleteResults.find(path);
        return it == deleteResults.end() ? deleteResult : it->second;
    }
    int Disconnect(MtkHandle) override { disconnected = true; return disconnectResult; }
    std::string CodeText(int code) override { return "META code " + std::to_string(code); }
    void Release(MtkHandle) override {}
    void SetDebugLog(bool) override {}

private:
    Strings m_listing;
    std::size_t m_at = 0;
};

class MediaTek : public ::testing::Test {
protected:
    // The waits are cut to a millisecond or nothing to keep runs short. portPollInterval is not
    // among them, so tests that search for a new port set it themselves.
    void SetUp() override
    {
        flash = std::make_shared<FakeFlash>();
        meta = std::make_shared<FakeMeta>();
        SetMtkLibraries(flash, meta);
        // Both names carry M66 and W32. Get_Module_Flash_Name takes module and flash type from
        // such names, and without one LoadAll would stop at its third step.
        flash->roms = {{0, "/fw/preloader_M66R01A02W32.bin", false}, {0, "/fw/ROM_M66R01A02W32", false}};
        engine = std::make_unique<CDownload_MTK>();
        engine->ownerWnd = &sink;
        engine->channel = 1;
        engine->comPort = 5;
        engine->confirmStep = 1ms;
        engine->metaPause = 1ms;
        engine->deletePause = 0ms;
        engine->userDeletePause = 0ms;
        // The handler holds a pointer to this fixture, so it must be taken out again before the
        // fixture goes; TearDown does that.
        SetNoticeHandler([this](const std::string& text) { notices.push_back(text); });
    }
    void TearDown() override
    {
        // The engine goes first, while its libraries and the notice handler are still installed.
        engine.reset();
        SetNoticeHandler({});
        SetMtkLibraries(nullptr, nullptr);
    }
    // Runs the four load steps in the order the engine needs. The first that fails ends the chain,
    // so statusText holds that step's text. Calling it again on a loaded engine is allowed and
    // begins by unloading what was there.
    bool LoadAll()
    {
        return engine->Load_DA_File("/tools/MTK_AllInOne_DA.bin") && engine->Load_ROM_Files("/fw/scatter.txt") &&
               engine->Get_Module_Flash_Name() && engine->LOAD_BIN_FILE();
    }

    std::shared_ptr<FakeFlash> flash;
    std::shared_ptr<FakeMeta> meta;
    // The engine keeps the plain address of this object in ownerWnd. It is declared before the
    // engine and TearDown resets the engine early, so the sink outlives it.
    RecordingEngineSink sink;
    std::unique_ptr<CDownload_MTK> engine;
    Strings notices;
};

TEST(MediaTekNames, FlashTypesAndSplitItems)
{
    // The letters after R##A## decide the type. W32 and W128 both give 6, MX128 and KH both give
    // 7, and a name with nothing after the version gives 0, a type for which Check_Flash_Id does
    // not compare the ID.
    const std::pair<const char*, int> types[] = {
        {"M66R01A02_SST", 1}, {"M66R01A02T64", 2},     {"UC15R01A01N128", 5}, {"M26R01A01SP64", 4},
        {"M26R01A01W32", 6},  {"MC60R01A01MX128", 7},  {"EC2XR01A01M1024", 8}, {"M35R01A01KH", 7},
        {"M35R01A01W128", 6}, {"M35R01A01", 0},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(Mtk_Flash_Type(name), type) << name;

    std::string item;
    // Items count from 0 and the text has three, so item 1 is the middle one and item 3 is
    // refused.
    EXPECT_TRUE(Get_Split_Item("ABC_R01A01_W32", "_", 1, &item));
    EXPECT_EQ(item, "R01A01");
    EXPECT_FALSE(Get_Split_Item("ABC_R01A01_W32", "_", 3, &item));
    // Empty pieces do not count. The text holds only A and B as items, so item 1 is B, although a
    // plain split at each separator would give an empty string there.
    EXPECT_TRUE(Get_Split_Item("__A__B", "_", 1, &item));
    EXPECT_EQ(item, "B");
}

TEST_F(MediaTek, ModuleNameFromTheImageNames)
{
    // In the second row the first image has no version pattern and is passed over, and the name is
    // read from the second. In the fourth the pattern stands at the very start, which leaves no
    // letters for a module name, so the row is refused.
    struct Row {
        Strings paths;
        const char* module;  // nullptr: refused with `text`
        int flashType;
        const char* text;
    } rows[] = {
        {{"/fw/M66R01A02W32.bin"}, "M66", 6, ""},
        {{"/fw/lk.bin", "/fw/BOOT_UC20S01SP64.img"}, "UC20", 4, ""},  // S## when there is no R##A##
        {{"/fw/RR01A01.bin"}, "R", 0, ""},                              // any R is tried
        {{"/fw/R01A01.bin"}, nullptr, 0, "Error, Bin file does not have module name!"},
        {{"/fw/lk.bin", "/fw/system.img"}, nullptr, 0, "Error, Bin file does not have module name and flash name!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.paths.back());
        // The image table is filled by hand instead of through a load, so romCount has to be set
        // to the same number of entries.
        engine->romTableEx.clear();
        for (const auto& p : row.paths)
            engine->romTableEx.push_back({0, p, true});
        engine->romCount = static_cast<int>(row.paths.size());
        EXPECT_EQ(engine->Get_Module_Flash_Name(), row.module != nullptr);
        if (row.module) {
            EXPECT_EQ(engine->moduleName, row.module);
            EXPECT_EQ(engine->flashType, row.flashType);
        } else {
            EXPECT_EQ(engine->statusText, row.text);
        }
    }
}

TEST_F(MediaTek, LoadStepsFailWithTheirTexts)
{
    struct Row {
        const char* call;
        int code;
        // The scatter version picks the calls. Version 1 reads its first image list with
        // DL_GetCount and the later ones with DL_GetCount_Ex, so a failing DL_GetCount_Ex gives
        // the plain text in version 2 but the "-Load_Scat" text in version 1, where it is first
        // met at the closing check.
        int version;
        const char* text;
    } rows[] = {
        {"DA_Create", 3, 2, "FAIL, DA_Create, Rtn = 3"},
        // The steps that read files add the library's words for the code.
        {"DA_Load", 4, 2, "FAIL, DA_Load, Rtn = 4, S_UNKNOWN"},
        {"GetROMSetting", 0, 0, "FAIL, GetROMSetting, Rtn = 0, romSetting version = 0"},
        {"DL_CreateROMEntries", 6, 2, "FAIL, DL_CreateROMEntries, Rtn = 6"},
        {"DL_AutoLoadROMFiles", 7, 2, "FAIL, DL_AutoLoadROMFiles, Rtn = 7, S_UNKNOWN"},
        {"DL_AutoLoadByScatRegionName", 8, 1, "FAIL, DL_AutoLoadByScatRegionName, Rtn = 8, S_UNKNOWN"},
        {"DL_SetPacketLength", 9, 2, "FAIL, DL_SetPacketLength, Rtn = 9"},
        {"DL_GetInfo_Ex", 10, 2, "FAIL, DL_GetInfo_Ex, Rtn = 10"},
        // The image list of a version 1 scatter file, then of a later one; both are read again at the end.
        {"DL_BL_SetEnableAttr", 12, 1, "FAIL, DL_BL_SetEnableAttr, Rtn = 12"},
        {"DL_GetCount", 13, 1, "FAIL, DL_GetCount, Rtn = 13"},
        {"SetEnable", 14, 1, "FAIL, DL_Rom_SetEnableAttr [0]"},
        {"DL_GetCount_Ex", 15, 2, "FAIL, DL_GetCount_Ex, Rtn = 15"},
        {"DL_Rom_GetInfoAll_Ex", 16, 2, "FAIL, DL_Rom_GetInfoAll_Ex, Rtn = 16"},
        {"DL_Rom_SetEnableAttr_Ex", 17, 2, "FAIL, DL_Rom_SetEnableAttr_Ex [0]"},
        {"DL_GetCount_Ex", 18, 1, "FAIL, DL_GetCount_Ex-Load_Scat, Rtn = 18"},
        {"DL_Rom_GetInfoAll_Ex", 19, 1, "FAIL, DL_Rom_GetInfoAll_Ex-Load_Scat, Rtn = 19"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Replaces the whole map, so exactly one call fails in a row. For GetROMSetting the code
        // is 0 and the call itself succeeds; version 0 is what the engine refuses.
        flash->fail = {{row.call, row.code}};
        flash->setting.version = row.version;
        EXPECT_FALSE(LoadAll());
        EXPECT_EQ(engine->statusText, row.text);
    }

    // What was loaded is unloaded before the next load.
    const Row again[] = {
        {"DA_Unload", 20, 2, "FAIL, DA_Unload, Rtn = 20"},
        {"DA_Destroy", 21, 2, "FAIL, DA_Destroy, Rtn = 21"},
        {"DL_Rom_UnloadAll", 22, 2, "FAIL, DL_Rom_UnloadAll, Rtn = 22"},
        {"DL_Destroy", 23, 2, "FAIL, DL_Destroy, Rtn = 23"},
    };
    for (const Row& row : again) {
        SCOPED_TRACE(row.call);
        flash->fail.clear();
        flash->setting.version = row.version;
        // An unload step can only fail when something is loaded, so each row first loads
        // completely. From the second row on this also shows that a load works again after the
        // previous row's failed unload.
        ASSERT_TRUE(LoadAll()) << engine->statusText;
        flash->fail = {{row.call, row.code}};
        EXPECT_FALSE(LoadAll());
        EXPECT_EQ(engine->statusText, row.text);
    }
    // The bin step reads the count and the image table once more.
    const Row bin[] = {
        {"DL_GetCount_Ex", 24, 2, "FAIL, DL_GetCount_Ex-Load_Bin, Rtn = 24"},
        {"DL_Rom_GetInfoAll_Ex", 25, 2, "FAIL, DL_Rom_GetInfoAll_Ex-Load_Bin, Rtn = 25"},
    };
    for (const Row& row : bin) {
        SCOPED_TRACE(row.call);
        flash->fail.clear();
        flash->setting.version = row.version;
        ASSERT_TRUE(LoadAll()) << engine->statusText;
        flash->fail = {{row.call, row.code}};
        // Only the bin step is repeated on the finished load. The same two calls also occur in
        // earlier steps, and failing them there would give a text without "-Load_Bin".
        EXPECT_FALSE(engine->LOAD_BIN_FILE());
        EXPECT_EQ(engine->statusText, row.text);
    }

    flash->fail.clear();
    flash->setting.version = 2;
    // One kind the engine does not accept is enough to fail the load; the text gives the index of
    // the image, 1, and its kind in hexadecimal.
    flash->roms[1].kind = 0x10000004;
    EXPECT_FALSE(LoadAll());
    EXPECT_EQ(engine->statusText, "FAIL, Error ROM 1, 0x10000004");

    // 35 images load without being enabled or checked.
    flash->roms.assign(35, MtkRomInfo{0x10000001, "/fw/M66R01A02W32.bin", false});
    // The loads above left flags in the map, and the check for an empty map below would fail on
    // those alone.
    flash->enabled.clear();
    EXPECT_TRUE(engine->Load_DA_File("/t/da.bin") && engine->Load_ROM_Files("/fw/scatter.txt")) << engine->statusText;
    EXPECT_TRUE(flash->enabled.empty());
}

TEST_F(MediaTek, WithoutTheLibraryLoadingSaysSo)
{
    // The libraries are taken away after the engine was built and the load still notices, so the
    // engine must not rely on a library found at construction.
    SetMtkLibraries(nullptr, nullptr);
    EXPECT_FALSE(engine->Load_DA_File("/tools/MTK_AllInOne_DA.bin"));
    EXPECT_EQ(engine->statusText, "FAIL, DA_Create, MediaTek flash library not installed");
    std::string error;
    EXPECT_FALSE(LoadMtkLibraries("/nonexistent/libmtkbinding.so", &error));
    EXPECT_NE(error.find("not installed"), std::string::npos) << error;
    // The binding's reason reaches the load's status text.
    EXPECT_FALSE(engine->Load_DA_File("/tools/MTK_AllInOne_DA.bin"));
    // The failed LoadMtkLibraries leaves its reason behind, and the next load shows that reason in
    // place of the general "not installed" text seen above.
    EXPECT_EQ(engine->statusText, "FAIL, DA_Create, " + error);
    EXPECT_NE(error.find("/nonexistent/libmtkbinding.so"), std::string::npos) << error;
}

TEST_F(MediaTek, ApplicationListKeepsOnlyApplicationImages)
{
    flash->roms = {{0x200, "/w/APP_M66R01A02W32.bin", false}, {0x1, "/w/preloader.bin", false}};
    engine->firmwareKind = 1;
    ASSERT_TRUE(LoadAll()) << engine->statusText;
    // With firmwareKind 1 the image of kind 0x200 stays enabled and the preloader of kind 1 is
    // left out.
    EXPECT_FALSE(flash->enabled[1]);
    EXPECT_TRUE(flash->enabled[0]);
    // The kind is judged in LOAD_BIN_FILE, so the agent and the scatter file loaded above can stay
    // as they are.
    engine->firmwareKind = 3;
    EXPECT_FALSE(engine->LOAD_BIN_FILE());
    EXPECT_EQ(engine->statusText, "FAIL, LOAD_BIN_FILE, Fw type 3 is wrong!");
}

// Spreads an ID over the words as the refusal texts print them: 0x1640EF becomes 0x00EF, 0x0040
// and 0x0016, and the fourth word is left alone. ext fills the first extended word, which the
// check looks at for flash type 8.
MtkDaReport Report(std::uint32_t id, std::uint16_t ext = 0)
{
    MtkDaReport r;
    r.idWords[0] = static_cast<std::uint16_t>(id & 0xFF);
    r.idWords[1] = static_cast<std::uint16_t>((id >> 8) & 0xFF);
    r.idWords[2] = static_cast<std::uint16_t>(id >> 16);
    r.extendedWords[0] = ext;
    // Two different descriptions, so a text shows which one was used: the refusal for type 2
    // quotes text1 and the one for type 8 quotes text2.
    r.text1 = "W25Q32";
    r.text2 = "eMMC";
    return r;
}

TEST_F(MediaTek, FlashIdDecisions)
{
    struct Row {
        const char* name;
        MtkDaReport report;
        int flashType;
        // IDs accepted besides the built-in ones, written as one number with eight hex digits.
        // Only the first eight entries count: the same ID passes when listed first and is refused
        // when listed ninth.
        Strings accepted;
        int code;
        const char* text;
    } rows[] = {
        {"built-in Winbond on a W32 image", Report(0x1640EF), 6, {}, 0, ""},
        {"built-in Winbond on a Toshiba image", Report(0x1640EF), 2, {},
         -2, "Flash Match Fail [0x00EF 0x0040 0x0016 0x0000] W25Q32"},
        {"no type is not checked", Report(0x1620C2), 0, {}, 0, ""},
        {"listed ID", Report(0x1740C2), 7, {"0x001740C2"}, 0, ""},
        {"ninth listed ID is not looked at", Report(0x1740C2), 7,
         {"a", "b", "c", "d", "e", "f", "g", "h", "0x001740C2"}, -5,
         "Flash ID illegal [0x00C2 0x0040 0x0017 0x0000]"},
        {"unknown ID", Report(0x123456), 6, {}, -5, "Flash ID illegal [0x0056 0x0034 0x0012 0x0000]"},
        {"eMMC maker word", Report(0x1860EF, 0x15), 8, {}, -4, "Flash Match Fail [0x0015 0x0000 0x0000 0x0000] eMMC"},
        {"eMMC of the right maker", Report(0x1860EF, 0x2C), 8, {}, 0, ""},
    };
    rows[0].report.decoded = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A refusal writes kMtkStopValue into stopRequest so that the library gives up. It is put
        // back to -1 for each row, otherwise an accepted flash would seem to have stopped the
        // download.
        engine->stopRequest = -1;
        engine->statusText.clear();
        engine->flashType = row.flashType;
        engine->acceptedFlashIds = row.accepted;
        // The code tells the refusals apart: -1 for a report that was not decoded, -2 for a known
        // ID that does not fit the image's flash type, -4 for an eMMC maker that does not fit and
        // -5 for an ID that is neither built in nor listed.
        EXPECT_EQ(engine->Check_Flash_Id(row.report), row.code);
        EXPECT_EQ(engine->statusText, row.text);
        EXPECT_EQ(engine->stopRequest.load(), row.code ? kMtkStopValue : -1);
    }
    ASSERT_FALSE(notices.empty());
    // The notice of the unknown ID is still the last one, although an eMMC refusal came after it;
    // that refusal, code -4, raises no notice.
    EXPECT_NE(notices.back().find("新的Flash ID[0x0056 0x0034 0x0012 0x0000]"), std::string::npos);

    // A refusal text of 256 characters or more is told and cut to 255 characters, never inside one: the
    // description comes from the module and may be in any script (here three bytes a character).
    struct Long {
        // Length of the whole refusal text, prefix included, in characters and not in bytes.
        std::size_t characters;
        bool told;
    } longs[] = {{255, false}, {256, true}, {400, true}};
    const std::string prefix = "Flash Match Fail [0x00EF 0x0040 0x0016 0x0000] ";
    for (const Long& row : longs) {
        SCOPED_TRACE(row.characters);
        MtkDaReport report = Report(0x1640EF);
        report.decoded = true;
        report.text1.clear();
        // The prefix has 47 characters, so for 256 the loop adds 209 of three bytes each, 674
        // bytes in all. The limit is then passed by one character, and a cut counted in bytes
        // would show up as a wrong length or a broken character.
        for (std::size_t n = prefix.size(); n < row.characters; ++n)
            report.text1 += "\xE9\x97\xAA";
        engine->flashType = 2;
        engine->acceptedFlashIds = {};
        notices.clear();
        EXPECT_EQ(engine->Check_Flash_Id(report), -2);
        const std::u16string shown = corv::Utf8ToUtf16(engine->statusText);
        EXPECT_EQ(shown.size(), std::min<std::size_t>(row.characters, 255));
        EXPECT_EQ(shown.find(char16_t(corv::kReplacementChar)), std::u16string::npos);
        // Going to UTF-16 and back gives the same bytes only if the cut left whole characters.
        EXPECT_EQ(corv::Utf16ToUtf8(shown), engine->statusText);
        EXPECT_EQ(!notices.empty() && notices.back() == "ERROR, MultiByte_To_WideChar, Buff is over!", row.told);
    }

    // A description with a byte that is no UTF-8 keeps the rest of its text, the byte shown as U+FFFD.
    MtkDaReport stray = Report(0x1640EF);
    stray.decoded = true;
    // The literal is split because 3 and 2 are hex digits too: written in one piece, the escape
    // would take them in and no longer be one byte.
    stray.text1 = "W25Q\xB5" "32";
    engine->flashType = 2;
    EXPECT_EQ(engine->Check_Flash_Id(stray), -2);
    EXPECT_EQ(engine->statusText, prefix + "W25Q\xEF\xBF\xBD" "32");

    MtkDaReport broken = Report(0x1640EF);
    broken.decoded = false;
    // The decode flag comes before the comparison of the ID: this ID is the one refused with -2
    // above, yet the answer is -1.
    EXPECT_EQ(engine->Check_Flash_Id(broken), -1);
    EXPECT_EQ(engine->statusText, "Decode DA Report Fail [0x00EF 0x0040 0x0016 0x0000]");
}

TEST_F(MediaTek, DownloadReportsProgressAndPasses)
{
    ASSERT_TRUE(LoadAll()) << engine->statusText;
    // Runs as the library would, on the engine's callbacks. The stages are called in the order of
    // the expected texts, and each call adds one text except the accepted flash check.
    flash->download = [](const MtkFlashRequest& request, const MtkFlashCallbacks& cb, std::atomic<int>*) {
        EXPECT_EQ(request.comPort, 5);
        EXPECT_TRUE(request.formatAfter);
        cb.daStart();
        // 0x132 has the low byte 0x32, which is 50, so the page shows 50%. The 0x10C further down
        // gives 12% in the same way.
        cb.daProgress(0x132);  // the percent is the low byte
        if (cb.flashIdCheck(Report(0x1640EF)) != 0)
            return 1;
        // For eMMC the size arrives in units of 512 bytes: 0x100 times 0x200 is the 0x20000 in the
        // text. The NOR and NAND reports below show their length unchanged.
        cb.formatReport(2, 0, 0x100);
        cb.formatProgress(100);
        cb.binStart();
        cb.binProgress(100);
        cb.bootloaderProgress(7);
        // The other stages show their texts.
        cb.formatReport(0, 0x10000, 0x2000);
        cb.formatReport(1, 0x20000, 0x4000);
        cb.preFormatStart();
        cb.preFormatProgress(0x10C);
        cb.updateParamsStart();
        cb.updateParamsProgress(40);
        cb.postProcessStart();
        cb.postProcessProgress(60);
        cb.connImageStart();
        cb.connImageProgress(70);
        cb.connDaStart();
        cb.connDaProgress(80);
        return 0;
    };
    EXPECT_EQ(engine->Download_FW(), 0);
    Strings texts = sink.Texts();
    const Strings expected = {"Waiting......", "Download DA: 0%", "Download DA: 50%",
                              "Format eMMC flash...SIZE[0x00000020000]. ", "Format Flash: 100%", "Download Bin: 0%",
                              "Download Bin: 100%", "Download Bootloader: 7%",
                              "Format NOR flash... ADDR[0x00010000], LEN[0x00002000]. ",
                              "Format NAND flash... ADDR[0x00020000], LEN[0x00004000]. ", "Pre-Format: 0%",
                              "Pre-Format: 12%", "Update Params: 0%", "Update Params: 40%", "Post Process: 0%",
                              "Post Process: 60%", "Connectivity module image to flash now: 0%",
                              "Connectivity module image to flash now: 70%", "Download Connectivity Module DA now: 0%",
                              "Download Connectivity Module DA now: 80%", "Confirm FW: 10%"};
    ASSERT_GE(texts.size(), expected.size());
    // Only the beginning is compared, because after "Confirm FW: 10%" the engine goes on reporting
    // its confirmation steps until the closing text.
    EXPECT_EQ(Strings(texts.begin(), texts.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(texts.back(), "PASS, FW download success.");
    EXPECT_EQ(sink.Values(WM_FW_PROGRESS_PERCENT).back(), 100);
    EXPECT_FALSE(engine->busy);
}

TEST_F(MediaTek, DownloadFailuresAndStop)
{
    ASSERT_TRUE(LoadAll());
    flash->download = [](const MtkFlashRequest&, const MtkFlashCallbacks&, std::atomic<int>*) { return 5; };
    EXPECT_EQ(engine->Download_FW(), 1);
    EXPECT_EQ(sink.Texts().back(), "FAIL, COM:5, FlashToolError:5, S_DA_TIMEOUT");

    // The page stops a running download; the library sees the value and gives up.
    std::atomic<bool> inside{false};
    flash->download = [&](const MtkFlashRequest&, const MtkFlashCallbacks&, std::atomic<int>* stop) {
        inside = true;
        while (stop->load() != kMtkStopValue)
            std::this_thread::yield();
        // With the stop value set, the engine shows that the operation was stopped and not this
        // code as a tool error.
        return 1000;
    };
    std::thread page([&] {
        while (!inside)
            std::this_thread::yield();
        engine->stopRequest = kMtkStopValue;
    });
    EXPECT_EQ(engine->Download_FW(), 1);
    page.join();
    EXPECT_EQ(sink.Texts().back(), "Operation has been stopped!");

    // A refused flash stops the download and its text stays.
    flash->download = [](const MtkFlashRequest&, const MtkFlashCallbacks& cb, std::atomic<int>*) {
        // The refusal sets the same stop value that the page uses, but here the text of the flash
        // check must stay instead of the one for a stopped operation.
        return cb.flashIdCheck(Report(0x999999)) != 0 ? 1 : 0;
    };
    EXPECT_EQ(engine->Download_FW(), 1);
    EXPECT_EQ(sink.Texts().back(), "Flash ID illegal [0x0099 0x0099 0x0099 0x0000]");

    engine->downloadMode = 4;
    EXPECT_EQ(engine->Download_FW(), 1);
    EXPECT_EQ(engine->statusText, "FAIL, Download mode 4 is wrong!");

    // The module's new port never comes up.
    engine->downloadMode = 1;
    engine->portPollInterval = 50ms;
    engine->portSearchSeconds = 1;
    EXPECT_EQ(engine->Download_FW(), 1);
    EXPECT_EQ(sink.Texts().back(), "FAIL, Search_Dynamic_Com_Port_Timeout");
}

// The ports the system lists, one list per look: the last list stands for every later look. A look can run
// an action first (the page's Stop, say).
class ScriptedPorts {
public:
    // Needs at least one list: the call operator takes the last list through size() - 1, which
    // would wrap around for an empty script.
    explicit ScriptedPorts(std::vector<std::vector<int>> looks) : m_looks(std::move(looks)) {}
    // Gets the number of the look, counted from 0, before that look's list is handed over.
    std::function<void(int look)> beforeLook;
    int Looks() const { return m_count.load(); }
    bool operator()(int* numbers, int capacity, int* count)
    {
        const int look = m_count++;
        if (beforeLook)
            beforeLook(look);
        // With four lists, look 2 uses list 2, and looks 3, 4 and later use list 3.
        const auto& list = m_looks[std::min<std::size_t>(static_cast<std::size_t>(look), m_looks.size() - 1)];
        // A list holding one negative number makes the look fail; count and numbers are then left
        // untouched.
        if (list.size() == 1 && list[0] < 0)
            return false;  // the list cannot be read
        *count = std::min<int>(capacity, static_cast<int>(list.size()));
        std::copy(list.begin(), list.begin() + *count, numbers);
        return true;
    }

private:
    std::vector<std::vector<int>> m_looks;
    // An atomic cannot be copied, and so neither can this class. The tests therefore keep it in a
    // shared_ptr and give the engine a lambda that holds the pointer, which also keeps the script
    // alive while the engine has the lister.
    std::atomic<int> m_count{0};
};

std::vector<int> PortsFrom(int first, int count)
{
    // Consecutive numbers: PortsFrom(1, 64) is 1 to 64. The rows use 64 as a full list and 63 as
    // the longest one that still passes.
    std::vector<int> ports(static_cast<std::size_t>(count));
    std::iota(ports.begin(), ports.end(), first);
    return ports;
}

// Download mode 1: the module shows up on a new port after its start, and the download runs on that port; the
// search fails with its texts when the lists cannot be read or hold as many ports as the list can, and ends
// at the page's Stop.
TEST_F(MediaTek, ModeOneDownloadsOnTheModulesNewPort)
{
    ASSERT_TRUE(LoadAll()) << engine->statusText;
    engine->downloadMode = 1;
    engine->portPollInterval = 1ms;
    int downloadedOn = 0;
    bool overUsb = false;
    flash->download = [&](const MtkFlashRequest& request, const MtkFlashCallbacks&, std::atomic<int>*) {
        downloadedOn = request.comPort;
        overUsb = request.usb;
        return 0;
    };
    struct Row {
        const char* name;
        // The first list is the state to compare with. In the row where a port goes and comes
        // back, 5 is there at the start, missing at the third look and new at the fourth, so a
        // port that vanished has to be dropped from the known ones.
        std::vector<std::vector<int>> looks;
        bool stopAtThirdLook;
        int result;
        std::string text;
        int port;  // the port the download ran on
    };
    const std::vector<int> none{-1};
    const Row rows[] = {
        {"a new port", {{3, 5}, {3, 5}, {3, 5, 9}}, false, 0, "PASS, FW download success.", 9},
        {"a port gone and back is new", {{3, 5}, {3, 5}, {3}, {3, 5}}, false, 0, "PASS, FW download success.", 5},
        {"first list unreadable", {none}, false, 1, "FAIL, Get_Com_Port_List_1", 0},
        {"later list unreadable", {{3, 5}, none}, false, 1, "FAIL, Get_Com_Port_List_2", 0},
        {"first list full", {PortsFrom(1, 64)}, false, 1, "FAIL, Get_Com_Port_List_1, com buff 1 overload!", 0},
        {"later list full", {PortsFrom(1, 63), PortsFrom(1, 64)}, false, 1,
         "FAIL, Get_Com_Port_List_2, com buff 2 overload!", 0},
        {"stopped while searching", {{3, 5}}, true, 1, "Operation has been stopped!", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto ports = std::make_shared<ScriptedPorts>(row.looks);
        if (row.stopAtThirdLook)
            ports->beforeLook = [this](int look) {
                // Look 2 is the third one, so the stop arrives while the search is already polling
                // and not at its first list.
                if (look == 2)
                    engine->stopRequest = kMtkStopValue;
            };
        engine->portLister = [ports](int* numbers, int capacity, int* count) { return (*ports)(numbers, capacity, count); };
        // A successful search overwrites comPort with the port it found, so each row starts from 5
        // again.
        engine->comPort = 5;
        downloadedOn = 0;
        sink.Clear();
        EXPECT_EQ(engine->Download_FW(), row.result);
        EXPECT_EQ(sink.Texts().back(), row.text);
        // 0 means that FlashDownload was never reached, as is required when the search fails or is
        // stopped.
        EXPECT_EQ(downloadedOn, row.port);
        if (row.port != 0) {
            EXPECT_EQ(engine->comPort, row.port);
            EXPECT_TRUE(overUsb);
        }
    }
}

// Loading for download modes 1 and 2: a package whose information says the boot ROM supports USB is refused;
// in mode 1 the images of kind 0, and of kind 2 unless the information allows them, are not written.
TEST_F(MediaTek, LoadingForTheModulesNewPortLeavesOutImagesItCannotWrite)
{
    struct Row {
        const char* name;
        int mode;
        // Modes 1 and 2 refuse a value other than 0, as the rows with 1 and 3 show, and the text
        // repeats the value; mode 0 loads regardless.
        std::uint32_t usbSupported;
        std::uint32_t allowKind2;
        bool loads;
        std::map<int, bool> enabled;  // images enabled or left out by the last step of the load
        std::string text;
    };
    const Row rows[] = {
        {"mode 0 keeps every image", 0, 0, 0, true, {{0, true}, {1, true}, {2, true}, {3, true}}, ""},
        {"mode 1 leaves out kinds 0 and 2", 1, 0, 0, true, {{0, false}, {1, true}, {2, false}, {3, true}}, ""},
        {"mode 1, kind 2 allowed", 1, 0, 1, true, {{0, false}, {1, true}, {2, true}, {3, true}}, ""},
        {"mode 1, boot ROM on USB", 1, 1, 0, false, {}, "FAIL, Brom_usb_supported = 1"},
        {"mode 2, boot ROM on USB", 2, 3, 0, false, {}, "FAIL, Brom_usb_supported = 3"},
        {"mode 0, boot ROM on USB", 0, 1, 0, true, {{0, true}, {1, true}, {2, true}, {3, true}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Four images with four different kinds, so the index in the expected map shows which kind
        // was left out: index 0 is kind 0, index 2 is kind 2.
        flash->roms = {{0, "/fw/preloader_M66R01A02W32.bin", false},
                       {1, "/fw/ROM_M66R01A02W32", false},
                       {2, "/fw/SECRO", false},
                       {0x200, "/fw/APP", false}};
        flash->info.usbSupported = row.usbSupported;
        flash->info.allowKind2 = row.allowKind2;
        // The whole map is compared below, so flags of the previous row must not remain.
        flash->enabled.clear();
        engine->downloadMode = row.mode;
        engine->statusText.clear();
        // These three steps must succeed in each row, also in the refused ones: the refusal
        // belongs to LOAD_BIN_FILE.
        ASSERT_TRUE(engine->Load_DA_File("/tools/MTK_AllInOne_DA.bin") && engine->Load_ROM_Files("/fw/scatter.txt") &&
                    engine->Get_Module_Flash_Name())
            << engine->statusText;
        EXPECT_EQ(engine->LOAD_BIN_FILE(), row.loads);
        EXPECT_EQ(engine->statusText, row.text);
        if (row.loads) {
            EXPECT_EQ(flash->enabled, row.enabled);
        }
    }
}

class MediaTekNv : public MediaTek {
protected:
    void SetUp() override
    {
        // The base comes first, because the lines below use the engine and the META fake it
        // creates.
        MediaTek::SetUp();
        // The module's port is there (a character device), so a failed connection is the library's alone.
        ::setenv("CORV_PORT_COM5", "/dev/null", 1);
        char pattern[] = "/tmp/kestrow-mtk-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // Turns on the clearing of NV files after the download; the closing text then speaks of an
        // upgrade and not of a download.
        engine->afterDownloadAction = 2;
        // The names before the underscore are what the pattern files refer to. Files in this
        // folder that match a pattern are kept and the others are deleted, while the user folder
        // below is emptied without looking at patterns.
        meta->folders["Z:\\"] = {"MP0B_001", "MP0C_003", "MT1A_002", "MP01_007"};
        meta->folders["C:\\UFS"] = {"user1", "user2"};
        ASSERT_TRUE(LoadAll());
    }
    void TearDown() override
    {
        fs::remove_all(root);
        ::unsetenv("CORV_PORT_COM5");
        MediaTek::TearDown();
    }
    // Writes TYPE_<type>.txt, loads it and starts the META library, the two steps a run with NV
    // clearing needs after LoadAll. Binary mode keeps the line endings as the test wrote them.
    void Patterns(const std::string& text, int type = 1)
    {
        std::ofstream(root / ("TYPE_" + std::to_string(type) + ".txt"), std::ios::binary) << text;
        ASSERT_TRUE(engine->Load_Nv_Type_File(type, root.string())) << engine->statusText;
        ASSERT_TRUE(engine->Init_META());
    }
    fs::path root;
};

TEST_F(MediaTekNv, ClearsUnmatchedSystemFilesAndUserFiles)
{
    Patterns("MP0B\r\n\r\nMP01\r\n");  // CRLF lines and an empty line
    EXPECT_EQ(engine->nvPatterns, (Strings{"MP0B", "MP01"}));
    EXPECT_EQ(engine->Download_FW(), 0) << engine->statusText;
    // MP0B_001 and MP01_007 match a pattern and stay. The other two system files go first, then
    // both user files, in the order they were listed.
    EXPECT_EQ(meta->deleted, (Strings{"MP0C_003", "MT1A_002", "user1", "user2"}));
    auto texts = sink.Texts();
    // The total is the number of files listed, 4, with the kept ones included, and not the 2 that
    // are deleted.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Clear Nv Sys Files [2/4]: 90.00%"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Clear Nv User Files [2/2]: 95.00%"), texts.end());
    EXPECT_EQ(texts.back(), "PASS, FW upgrade success.");
    EXPECT_TRUE(meta->disconnected);
}

// META mode over the UART: a module that comes up in META mode after its download connects at once; one
// that the library has to boot from its boot ROM is told on the page, and the engine gives it a second
// before the connection goes on.
TEST_F(MediaTekNv, MetaModeOverUartTellsABootFromTheBootRom)
{
    Patterns("MP0B\n");
    const struct {
        const char* name;
        bool bootsFromBrom;
        Strings steps;
    } rows[] = {
        {"in META mode after the download", false,
         {"Enter meta mode in uart......", "Enter meta mode in uart success."}},
        {"booted from its boot ROM", true,
         {"Enter meta mode in uart......", "Boot meta in brom stage......", "Enter meta mode in uart success."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        meta->bootsFromBrom = row.bootsFromBrom;
        // The fake writes the time only when it calls back, so an older value would otherwise
        // remain.
        meta->bootCallback = {};
        sink.Clear();
        EXPECT_EQ(engine->Download_FW(), 0) << engine->statusText;
        Strings steps;
        // Keeps just the texts about entering META mode, so other progress messages of the run do
        // not matter for the comparison.
        for (const std::string& text : sink.Texts())
            if (text.rfind("Enter meta mode", 0) == 0 || text.rfind("Boot meta", 0) == 0)
                steps.push_back(text);
        EXPECT_EQ(steps, row.steps);
        if (row.bootsFromBrom) {
            // The wait happens inside the callback, which holds the library back; waiting after
            // the connection call has returned would leave this time near zero.
            EXPECT_GE(meta->bootCallback, 1000ms);
        }
        EXPECT_EQ(sink.Texts().back(), "PASS, FW upgrade success.");
    }
}

TEST_F(MediaTekNv, NothingIsDeletedWithoutAMatch)
{
    // Without a match each system file would count as one to delete. The engine refuses before the
    // first deletion, so the user files stay as well.
    Patterns("XX99\n");
    EXPECT_EQ(engine->Download_FW(), 1) << "the NV files were not cleared";
    EXPECT_TRUE(meta->deleted.empty());
    EXPECT_EQ(sink.Texts().back(), "FAIL, There are not matched files in NV!");
}

TEST_F(MediaTekNv, FailuresOfTheMetaSteps)
{
    // Sixty lines of 37 characters or more go past both limits of the pattern list: 50 patterns
    // are kept and each is cut to 31 characters.
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += "P" + std::to_string(i) + "_0123456789012345678901234567890123\n";
    Patterns(many);
    EXPECT_EQ(engine->nvPatterns.size(), 50u);
    EXPECT_EQ(engine->nvPatterns[0].size(), 31u);

    // Loading a file replaces the earlier patterns; the stop check below needs MP0B to be in the
    // list, which was full before this call.
    Patterns("MP0B\n");
    meta->connectResult = 12;
    EXPECT_EQ(engine->Download_FW(), 1);
    EXPECT_EQ(sink.Texts().back(), "FAIL, META_ConnectWithTarget_r, [12], META code 12");

    meta->connectResult = 0;
    meta->deleteResult = 39;  // counts as deleted
    Strings big;
    // One file more than the 500 a folder may hold. The listing is refused as a whole, so nothing
    // is deleted from a list that was cut off.
    for (int i = 0; i < 501; ++i)
        big.push_back("MP0B_" + std::to_string(i));
    meta->folders["Z:\\"] = big;
    EXPECT_EQ(engine->Download_FW(), 1);
    EXPECT_EQ(engine->statusText, "FAIL, Meta_List_Files, Z:\\ holds more than 500 files!");
    EXPECT_TRUE(meta->deleted.empty());

    // A stop while deleting ends the step and disconnects.
    meta->folders["Z:\\"] = {"MP0B_1", "A", "B", "C"};
    // MP0B_1 matches and is kept, A is deleted and its deletion requests the stop, and B and C
    // must then be left alone.
    meta->onDelete = [this] { engine->stopRequest = kMtkStopValue; };
    meta->disconnected = false;
    EXPECT_EQ(engine->Download_FW(), 1);
    EXPECT_EQ(meta->deleted, (Strings{"A"}));
    EXPECT_EQ(engine->statusText, "Operation has been stopped!");
    EXPECT_TRUE(meta->disconnected);

    // No test writes a file for type 9, so opening it fails and the text ends with the system's
    // reason.
    EXPECT_FALSE(engine->Load_Nv_Type_File(9, root.string()));
    EXPECT_EQ(engine->statusText, "FAIL, Open Nv Type 9 File! open " + (root / "TYPE_9.txt").string() + ": " +
                                      std::strerror(ENOENT));
}

// Each call into the module's file system that fails ends the clearing with the call's name, the code and
// the library's words for it, and disconnects; a failed disconnection at the end is told, and the run passes.
TEST_F(MediaTekNv, EachFileSystemCallFailsWithItsName)
{
    Patterns("MP0B\n");
    struct Row {
        const char* name;
        // Changes one result on a fake that the loop has just put back to its passing defaults, so
        // the rows do not depend on each other.
        std::function<void(FakeMeta&)> arrange;
        int result;
        std::string text;
    };
    const Row rows[] = {
        {"listing not started", [](FakeMeta& m) { m.findStartResult = 12; }, 1,
         "FAIL, META_FAT_Find_Start_r, [12], META code 12"},
        {"file not read", [](FakeMeta& m) { m.findInfoResult = 13; }, 1,
         "FAIL, META_FAT_Find_GetFileInfo, [13], META code 13"},
        {"listing not closed", [](FakeMeta& m) { m.findCloseResult = 14; }, 1,
         "FAIL, META_FAT_Find_Close, [14], META code 14"},
        {"system file not deleted", [](FakeMeta& m) { m.deleteResults["MP0C_003"] = 15; }, 1,
         "FAIL, META_FAT_Delete_r, Sys, [15], META code 15"},
        {"user file not deleted", [](FakeMeta& m) { m.deleteResults["user2"] = 16; }, 1,
         "FAIL, META_FAT_Delete_r, User, [16], META code 16"},
        {"not disconnected", [](FakeMeta& m) { m.disconnectResult = 17; }, 0, "PASS, FW upgrade success."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        meta->findStartResult = 0;
        meta->findInfoResult = 39;
        meta->findCloseResult = 0;
        meta->disconnectResult = 0;
        meta->deleteResults.clear();
        meta->disconnected = false;
        row.arrange(*meta);
        sink.Clear();
        EXPECT_EQ(engine->Download_FW(), row.result);
        const auto texts = sink.Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), row.text);
        // Holds for the last row too, because the fake notes the attempt before it returns the
        // failure.
        EXPECT_TRUE(meta->disconnected);
        if (row.result == 0) {
            // By then the files are cleared, so the failed disconnection is told on the page but
            // neither changes the result nor replaces the closing text.
            EXPECT_NE(std::find(texts.begin(), texts.end(),
                                "FAIL, META_DisconnectInMetaMode_r, [17], META code 17"), texts.end());
        } else {
            EXPECT_EQ(engine->statusText, row.text);
        }
    }
}

// Download mode 1 with NV clearing: META mode over USB on the port the module comes back on after its
// download.
TEST_F(MediaTekNv, MetaModeOverUsbOnTheModulesNextPort)
{
    Patterns("MP0B\n");
    engine->downloadMode = 1;
    engine->portPollInterval = 1ms;
    // The first two looks lead the download to port 9 and the next two lead META mode to port 12.
    // The third list has no 9 because the module has left that port.
    auto ports = std::make_shared<ScriptedPorts>(
        std::vector<std::vector<int>>{{3}, {3, 9}, {3}, {3, 12}});
    engine->portLister = [ports](int* numbers, int capacity, int* count) { return (*ports)(numbers, capacity, count); };
    int downloadedOn = 0;
    flash->download = [&](const MtkFlashRequest& request, const MtkFlashCallbacks&, std::atomic<int>*) {
        downloadedOn = request.comPort;
        return 0;
    };
    EXPECT_EQ(engine->Download_FW(), 0) << engine->statusText;
    EXPECT_EQ(downloadedOn, 9);
    ASSERT_EQ(meta->connections.size(), 1u);
    EXPECT_TRUE(meta->connections[0].usb);
    EXPECT_EQ(meta->connections[0].comPort, 12);
    // The engine allows 20 seconds for the connection, given in milliseconds.
    EXPECT_EQ(meta->connections[0].connectTimeoutMs, 20000);
    const auto texts = sink.Texts();
    for (const char* step : {"Enter meta mode in usb......", "Enter meta mode in usb success."})
        EXPECT_NE(std::find(texts.begin(), texts.end(), step), texts.end()) << step;
    EXPECT_EQ(texts.back(), "PASS, FW upgrade success.");

    // The module's next port is found, but it does not take the META connection.
    auto again = std::make_shared<ScriptedPorts>(std::vector<std::vector<int>>{{3}, {3, 9}, {3}, {3, 12}});
    engine->portLister = [again](int* numbers, int capacity, int* count) { return (*again)(numbers, capacity, count); };
    meta->connectResult = 19;
    sink.Clear();
    EXPECT_EQ(engine->Download_FW(), 1);
    // With what stands at the port's name.
    EXPECT_EQ(engine->statusText.rfind("FAIL, META_ConnectWithTargetByUSB, [19], META code 19", 0), 0u)
        << engine->statusText;
    EXPECT_EQ(sink.Texts().back(), engine->statusText);
}

// The META library cannot give a handle or cannot start: loading for NV clearing fails with the step's text.
TEST_F(MediaTekNv, MetaLibraryThatDoesNotStartFailsTheLoad)
{
    struct Row {
        const char* name;
        int handleResult;
        int initResult;
        const char* text;
    };
    const Row rows[] = {
        {"no handle", 8, 0, "FAIL, META_GetAvailableHandle, [8], META code 8"},
        {"no start", 0, 14, "FAIL, META_Init_r, [14], META code 14"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both results are set in each row, so the second row gets its handle and reaches the
        // start of the library.
        meta->handleResult = row.handleResult;
        meta->initResult = row.initResult;
        sink.Clear();
        EXPECT_FALSE(engine->Init_META());
        EXPECT_EQ(engine->statusText, row.text);
        EXPECT_EQ(sink.Texts().back(), row.text);
    }
}

class MediaTekSource : public MediaTek {
protected:
    void SetUp() override
    {
        MediaTek::SetUp();
        char pattern[] = "/tmp/kestrow-mtksrc-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // The engine looks for its platform folders in dl_src below this folder and builds its
        // working folder temp_download there too.
        engine->toolDir = (root / "tool").string();
        fs::path platform = root / "tool" / "dl_src" / "MT6261";
        fs::create_directories(platform);
        // The two lines end differently on purpose of the check on scat.txt, where each line has
        // to end in CR LF whatever the source used.
        Write(platform / "1.txt", "general: MTK_PLATFORM_CFG\r\nplatform: MT6261\n");
        Write(platform / "2.txt", "- partition_index: SYS2\n");
        // Neither this file nor x.cfg may appear in the working folder. The capital letters check
        // that the extension is compared without regard to case.
        Write(platform / "notes.TXT", "n");
        Write(platform / "x.cfg", "c");
        Write(platform / "boot.bin", "BOOT");
        fs::create_directories(root / "fw");
        Write(root / "fw" / "app.bin", "APP");
        Write(root / "fw" / "res.bin", "RES");
        Write(root / "fw" / "list.txt", "app.bin\r\n\r\nres.bin\n");
    }
    void TearDown() override
    {
        fs::remove_all(root);
        MediaTek::TearDown();
    }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path root;
};

TEST_F(MediaTekSource, BuildsTheWorkingFolderAndScatterFile)
{
    int kind = -1;
    // Kind 1 is a plain list of image names, from which a scatter file must be built; kind 0 is a
    // file that is a scatter file already, recognised here by its line of # signs.
    ASSERT_TRUE(engine->JUDGE_SCAT_FILE((root / "fw" / "list.txt").string(), &kind));
    EXPECT_EQ(kind, 1);
    Write(root / "fw" / "scatter.txt", "############\n");
    ASSERT_TRUE(engine->JUDGE_SCAT_FILE((root / "fw" / "scatter.txt").string(), &kind));
    EXPECT_EQ(kind, 0);

    fs::path work = root / "tool" / "dl_src" / "temp_download";
    fs::create_directories(work);
    // A file left from an earlier run must be gone afterwards, which the list of names at the end
    // shows.
    Write(work / "stale.bin", "old");
    std::string scatter;
    ASSERT_TRUE(engine->Prepare_Download_Source((root / "fw" / "list.txt").string(), "MT6261", &scatter))
        << engine->statusText;
    EXPECT_EQ(scatter, (work / "scat.txt").string());
    // The first platform part comes first, then one indented line per listed image, then the
    // second part. The empty line of the list adds nothing.
    EXPECT_EQ(Read(work / "scat.txt"),
              "general: MTK_PLATFORM_CFG\r\nplatform: MT6261\r\n    - file: app.bin\r\n    - file: res.bin\r\n"
              "- partition_index: SYS2\r\n");
    Strings names;
    for (const auto& e : fs::directory_iterator(work))
        names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"app.bin", "boot.bin", "res.bin", "scat.txt"}));
}

TEST_F(MediaTekSource, RefusesPathsOutsideItsFolders)
{
    std::string scatter;
    // An entry must be a bare file name: a relative path, an absolute path and the parent folder
    // itself are each refused, and the text repeats the entry.
    const std::pair<const char*, const char*> lists[] = {
        {"../../etc/passwd\n", "FAIL, COPY_APP_FILE, ../../etc/passwd is not a file name!"},
        {"/etc/passwd\n", "FAIL, COPY_APP_FILE, /etc/passwd is not a file name!"},
        {"..\n", "FAIL, COPY_APP_FILE, .. is not a file name!"},
    };
    for (const auto& [list, text] : lists) {
        SCOPED_TRACE(list);
        Write(root / "fw" / "bad.txt", list);
        EXPECT_FALSE(engine->Prepare_Download_Source((root / "fw" / "bad.txt").string(), "MT6261", &scatter));
        EXPECT_EQ(engine->statusText, text);
    }
    // The platform name becomes a folder below dl_src, so one that leads out of it is refused as
    // well.
    EXPECT_FALSE(engine->Prepare_Download_Source((root / "fw" / "list.txt").string(), "../x", &scatter));
    engine->toolDir.clear();
    EXPECT_FALSE(engine->Prepare_Download_Source((root / "fw" / "list.txt").string(), "MT6261", &scatter));
    EXPECT_EQ(engine->statusText, "FAIL, Prepare_Download_Source, the tool folder is not set!");

    fs::remove(root / "tool" / "dl_src" / "MT6261" / "1.txt");
    // The tool folder was cleared for the check above and is needed again, so that the missing
    // 1.txt is what fails.
    engine->toolDir = (root / "tool").string();
    EXPECT_FALSE(engine->Prepare_Download_Source((root / "fw" / "list.txt").string(), "MT6261", &scatter));
    EXPECT_EQ(engine->statusText, "FAIL, SETUP_APP_SCAT_FILE, Open 1 file fail! open " +
                                      (root / "tool" / "dl_src" / "MT6261" / "1.txt").string() + ": " +
                                      std::strerror(ENOENT));
}

// Files of the download source that cannot be read: each step fails with its text and the reason.
TEST_F(MediaTekSource, UnreadableFilesFailTheirStep)
{
    const fs::path platform = root / "tool" / "dl_src" / "MT6261";
    const fs::path list = root / "fw" / "list.txt";
    // The rows build on each other and so show the order of the steps. 2.txt stays away after the
    // first row, yet the second fails on an image: images are copied before the scatter parts are
    // joined.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool judge;  // the scatter check of the list; else the preparation of the source
        std::string text;
        bool reason;  // the step's reason follows the text
    } rows[] = {
        // Each row keeps what the rows before it changed.
        {"platform without its second part", [&] { fs::remove(platform / "2.txt"); }, false,
         "FAIL, SETUP_APP_SCAT_FILE, Open 2 file fail!", true},
        {"list names an image that is not beside it", [&] { Write(list, "app.bin\r\ngone.bin\n"); }, false,
         "ERROR, COPY_APP_FILE, Copy app file gone.bin fail!", true},
        {"empty firmware file", [&] { Write(list, ""); }, true, "FAIL, JUDGE_SCAT_FILE, Read scat file failed!", false},
        {"list is a FIFO",
         [&] {
             // mkfifo fails on a name that exists, so the list goes first. A plain open of a FIFO
             // for reading waits for a writer, so the engine has to refuse it instead of hanging.
             fs::remove(list);
             ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
         },
         false, "FAIL, COPY_APP_FILE, Open app file fail!", true},
        // Refused as it is for any user, root too; the platform files are copied before the list is read.
        {"platform file is a FIFO", [&] { ASSERT_EQ(::mkfifo((platform / "da.bin").c_str(), 0600), 0); }, false,
         "ERROR, Copy file da.bin fail!", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        int kind = -1;
        std::string scatter;
        EXPECT_FALSE(row.judge ? engine->JUDGE_SCAT_FILE(list.string(), &kind)
                               : engine->Prepare_Download_Source(list.string(), "MT6261", &scatter));
        if (row.reason) {
            EXPECT_EQ(engine->statusText.rfind(row.text + " ", 0), 0u) << engine->statusText;
            // More than the text and one space, so the reason is really there and not just its
            // separator.
            EXPECT_GT(engine->statusText.size(), row.text.size() + 1) << "with the reason";
        } else {
            EXPECT_EQ(engine->statusText, row.text);
        }
        // The path of the scatter file is handed out only on success.
        EXPECT_TRUE(scatter.empty());
    }
}

// A download agent and an image far larger than the memory the program may take (files without data of their
// own, so the disk holds nothing): the program's own binding loads them, for it reads a file to be sent only
// in pieces as it goes out, never whole. The loads run in a child whose address space is held to a little more
// than it already has; an allocation beyond that fails there, and an exception escaping a load ends the child.
TEST(MediaTekOwnBinding, LoadsFilesLargerThanTheMemoryItMayTake)
{
    std::string error;
    ASSERT_TRUE(LoadMtkLibraries(KESTROW_MTK_BINDING, &error)) << error;
    const std::shared_ptr<IMtkFlashLibrary> flash = MtkFlashLibrary();
    char pattern[] = "/tmp/kestrow-mtk-large-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    // 1 GiB, four times the extra room the child gets, so neither file could be held in memory
    // whole.
    constexpr std::uintmax_t kLarge = std::uintmax_t{1} << 30;
    for (const char* name : {"MTK_AllInOne_DA.bin", "ABCR01A01W32_ROM.bin"}) {
        std::ofstream(root / name).close();
        // Growing the empty file sets its size without writing data.
        fs::resize_file(root / name, kLarge);
    }
    std::ofstream(root / "ABC_scatter.txt") << "setting_version: 2\n- file: ABCR01A01W32_ROM.bin\n";

    // The limit cannot be applied to the test program itself, as it would hold for the tests after
    // it. The child reports only through its exit code and leaves with _exit, which skips the exit
    // handlers and buffers copied from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The address space in use now, in kB, and a quarter of a gigabyte more.
        std::ifstream status("/proc/self/status");
        std::string line;
        unsigned long long usedKb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                usedKb = std::stoull(line.substr(7));
        // The shift by 10 turns kB into bytes and 1 << 28 adds 256 MiB. With 100000 kB in use the
        // limit is 102400000 + 268435456 = 370835456 bytes.
        const rlimit limit{(usedKb << 10) + (std::uintmax_t{1} << 28), RLIM_INFINITY};
        if (usedKb == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(10);
        // An exception that escapes a load is told apart from a refusal.
        try {
            MtkHandle da = 0;
            MtkHandle dl = 0;
            MtkRomSetting setting;
            std::vector<MtkRomInfo> roms;
            const std::string scatter = (root / "ABC_scatter.txt").string();
            if (flash->DA_Create(&da) != 0 || flash->DA_Load(da, (root / "MTK_AllInOne_DA.bin").string()) != 0)
                ::_exit(11);
            if (flash->GetROMSetting(scatter, &setting) != 0 || flash->DL_Create(&dl) != 0 ||
                flash->DL_CreateROMEntries(dl, setting) != 0 || flash->DL_AutoLoadROMFiles(dl) != 0)
                ::_exit(12);
            if (flash->DL_Rom_GetInfoAll_Ex(dl, &roms) != 0 || roms.size() != 1)
                ::_exit(13);
        } catch (...) {
            ::_exit(20);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Done before the result is judged, so a failed check below leaves neither the folder nor the
    // binding behind.
    fs::remove_all(root);
    SetMtkLibraries(nullptr, nullptr);
    // The exit code means something only if the child ended by itself; after a signal the message
    // names the signal instead.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set, 11: agent, 12: image, 13: image list, 20: an exception "
                                         "escaped a load";
}

}  // namespace
}  // namespace corv::kestrow::mediatek_test
