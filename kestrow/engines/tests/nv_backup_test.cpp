// NV backup and restore over AT commands against the simulated module: a round trip with single-value,
// indexed, refused and lower-case hex items, the file appearing only when complete, refused writes
// reported, truncated files refused, and the path chosen by probing the port.
#include "platform/write_signals.h"
#include "kestrow/engines/qualcomm/nv_at.h"
#include "kestrow/engines/qualcomm/qcn_backup.h"

#include "kestrow/engines/common/engine_sink.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/nv_module.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <unistd.h>

#include "platform/tests/save_cases.h"

namespace corv::kestrow::nv_backup_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using modemsim::ModemSim;
using modemsim::NvModule;
using modemsim::SimNvItem;

constexpr int kCom = 232;

Bytes BackupRecord(std::initializer_list<std::uint8_t> head)
{
    Bytes r(head);
    r.resize(kNvkRecordSize, 0);
    return r;
}

Bytes ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> FolderNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The module's items: 0 single value, 1 and 3 missing, 2 indexed with three values, 550 single value.
void FillModule(NvModule& m)
{
    m.maxItem = 550;
    m.items[0] = SimNvItem{false, 4, {{0xDE, 0xAD, 0xBE, 0xEF}}};
    m.items[2] = SimNvItem{true, 2, {{0x01, 0x02}, {0xAB, 0xCD}, {0x0E, 0x0F}}};
    m.items[550] = SimNvItem{false, 4, {{1, 2, 3, 4}}};
}

class NvBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        sim = std::move(*opened);
        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), sim->SlavePath().c_str(), 1);
        engine.ownerWnd = &sink;
        engine.channel = 1;
        engine.comPort = kCom;
        engine.commType = 0;
        engine.bbChip = QC_BB_6695;
        dir = fs::temp_directory_path() / ("corv-nv-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        engine.COM_PORT_CLOSE();
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
        fs::remove_all(dir);
    }
    QC_FILE_ITEM Item(const std::string& file) { return QC_FILE_ITEM{"qcn", (dir / file).string(), 0, true}; }
    bool Progressed() const
    {
        const auto v = sink.Values(WM_FW_PROGRESS_POS);
        return !v.empty() && *std::max_element(v.begin(), v.end()) <= 1000;
    }

    std::unique_ptr<ModemSim> sim;
    CDownload_Qualcomm engine;
    RecordingEngineSink sink;
    fs::path dir;
};

const Bytes kGoldenFile = [] {
    Bytes all;
    for (const Bytes& r : {BackupRecord({0x26, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF}), BackupRecord({0x26, 0x02, 0x00, 0, 1, 2}),
                           BackupRecord({0x26, 0x02, 0x00, 1, 0xAB, 0xCD}), BackupRecord({0x26, 0x02, 0x00, 2, 0x0E, 0x0F}),
                           BackupRecord({0x26, 0x26, 0x02, 1, 2, 3, 4})})
        all.insert(all.end(), r.begin(), r.end());
    return all;
}();

TEST_F(NvBackup, RoundTripOfIndexedRefusedAndLowerCaseItems)
{
    NvModule module;
    FillModule(module);
    module.lowerCaseHex = true;
    module.Install(*sim);
    CNvAtBackup at(engine);
    ASSERT_TRUE(at.BACKUP_QCN_IN_AT(Item("module.nvk"))) << engine.statusText;
    EXPECT_EQ(ReadFile(dir / "module.nvk"), kGoldenFile);
    EXPECT_EQ(FolderNames(dir), std::set<std::string>{"module.nvk"}) << "what the backup grew in is gone";
    EXPECT_TRUE(Progressed()) << "progress positions stay within 1000";
    const auto texts = sink.Texts();
    EXPECT_EQ(texts.back(), "Save nv data as qcn successfully. " + (dir / "module.nvk").string());

    // The restore writes every record back, in upper-case hex, and never asks for the missing items.
    sim->ClearRecords();
    ASSERT_TRUE(at.RESTORE_QCN_IN_AT(Item("module.nvk"))) << engine.statusText;
    const std::vector<NvModule::Write> expected = {
        {0, 0, {0xDE, 0xAD, 0xBE, 0xEF}}, {2, 0, {1, 2}}, {2, 1, {0xAB, 0xCD}}, {2, 2, {0x0E, 0x0F}}, {550, 0, {1, 2, 3, 4}}};
    EXPECT_EQ(module.Writes(), expected);
    const auto commands = sim->Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+JNVW=550,0,\"01020304\""), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+JNVW=2,1,\"ABCD\""), commands.end());
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c == "AT+JNVR=1"; }), 0);
    EXPECT_EQ(sink.Texts().back(), "Restore nv data to module successfully");
    EXPECT_TRUE(Progressed());
}

TEST_F(NvBackup, RefusedWritesAreReportedNotSuccess)
{
    NvModule module;
    FillModule(module);
    module.refusedWrites = {2};
    module.Install(*sim);
    std::ofstream(dir / "module.nvk", std::ios::binary)
        .write(reinterpret_cast<const char*>(kGoldenFile.data()), static_cast<std::streamsize>(kGoldenFile.size()));
    CNvAtBackup at(engine);
    EXPECT_FALSE(at.RESTORE_QCN_IN_AT(Item("module.nvk")));
    EXPECT_EQ(engine.statusText, "FAIL, RESTORE_QCN_IN_AT, Module refused 3 of 5 records!");
    EXPECT_EQ(module.Writes().size(), 2u) << "the other records are still written";
}

TEST_F(NvBackup, BrokenFilesAreRefused)
{
    NvModule module;
    FillModule(module);
    module.Install(*sim);
    CNvAtBackup at(engine);
    struct Row {
        const char* name;
        Bytes content;
        const char* status;
        std::size_t writes;
    };
    Bytes truncated(kGoldenFile.begin(), kGoldenFile.begin() + 2 * 131 + 40);
    Bytes badMark = kGoldenFile;
    badMark[131] = 0x25;
    // The module says item 550 holds 200 bytes: more than a record carries.
    const std::vector<Row> rows = {
        {"truncated", truncated, "FAIL, RESTORE_QCN_IN_AT, Read nvk file byte(40) is wrong!", 2},
        {"bad mark", badMark, "FAIL, RESTORE_QCN_IN_AT, NVK file head byte(0x25) is wrong!", 1},
        {"empty", {}, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NvModule fresh;
        FillModule(fresh);
        sim->ClearScenario();
        fresh.Install(*sim);
        std::ofstream(dir / "f.nvk", std::ios::binary)
            .write(reinterpret_cast<const char*>(r.content.data()), static_cast<std::streamsize>(r.content.size()));
        const bool ok = at.RESTORE_QCN_IN_AT(Item("f.nvk"));
        EXPECT_EQ(ok, *r.status == '\0');
        if (!ok) {
            EXPECT_EQ(engine.statusText, r.status);
        }
        EXPECT_EQ(fresh.Writes().size(), r.writes);
    }

    NvModule wide;
    FillModule(wide);
    wide.items[550].length = 200;
    sim->ClearScenario();
    wide.Install(*sim);
    const Bytes last(kGoldenFile.end() - 131, kGoldenFile.end());
    std::ofstream(dir / "w.nvk", std::ios::binary)
        .write(reinterpret_cast<const char*>(last.data()), static_cast<std::streamsize>(last.size()));
    EXPECT_FALSE(at.RESTORE_QCN_IN_AT(Item("w.nvk")));
    EXPECT_EQ(engine.statusText, "FAIL, RESTORE_QCN_IN_AT, Item(550) P4(200) is wrong!");
    EXPECT_TRUE(wide.Writes().empty());
}

TEST_F(NvBackup, AFailedBackupLeavesNoFile)
{
    NvModule module;
    FillModule(module);
    // The module's length disagrees with the data it sends.
    module.items[550].length = 3;
    module.Install(*sim);
    std::ofstream(dir / "old.nvk") << "an earlier backup";
    CNvAtBackup at(engine);
    EXPECT_FALSE(at.BACKUP_QCN_IN_AT(Item("old.nvk")));
    EXPECT_EQ(engine.statusText, "ERROR, BACKUP_QCN_IN_AT, Item(550), index(0), P4(3), HexCnt(8), Error 1!");
    EXPECT_EQ(ReadFile(dir / "old.nvk"), Bytes({'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'b', 'a', 'c',
                                                'k', 'u', 'p'}));
    EXPECT_EQ(FolderNames(dir), std::set<std::string>{"old.nvk"}) << "what the backup grew in is gone";
}

// A folder or a FIFO where the backup goes, or where it grows: refused with the path and what stands there, left
// as it is, never waited on.
TEST_F(NvBackup, AFolderOrAFifoAtTheBackupsPathIsRefusedAndKept)
{
    NvModule module;
    FillModule(module);
    module.Install(*sim);
    struct Case {
        const char* name;
        std::string at;
        bool fifo;
        const char* kind;
    };
    const Case cases[] = {
        {"folder at the file", "bk.nvk", false, "folder"},
        {"FIFO at the file", "bk.nvk", true, "FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = dir / c.at;
        if (c.fifo)
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        else
            fs::create_directory(at);
        CNvAtBackup backup(engine);
        EXPECT_FALSE(backup.BACKUP_QCN_IN_AT(Item("bk.nvk")));
        EXPECT_THAT(engine.statusText, ::testing::StartsWith("FAIL, BACKUP_QCN_IN_AT, Create qcn.nvk file failed! " + at.string()));
        EXPECT_THAT(engine.statusText, ::testing::HasSubstr(c.kind));
        EXPECT_EQ(c.fifo ? fs::is_fifo(at) : fs::is_directory(at), true);
        fs::remove_all(at);
    }
}

// Files of the user's beside the backup, whatever their names (one the backup once grew in, ".part", among
// them), are neither emptied nor replaced nor removed, and a FIFO among them is not waited on.
TEST_F(NvBackup, FilesBesideTheBackupAreLeftAsTheyAre)
{
    NvModule module;
    FillModule(module);
    module.Install(*sim);
    for (const char* name : {"bk.nvk.part", ".bk.nvk.part", "bk.nvk.tmp"})
        std::ofstream(dir / name) << "the user's " << name;
    ASSERT_EQ(::mkfifo((dir / ".bk.nvk.XXXXXX").c_str(), 0600), 0);
    CNvAtBackup backup(engine);
    ASSERT_TRUE(backup.BACKUP_QCN_IN_AT(Item("bk.nvk"))) << engine.statusText;
    EXPECT_EQ(ReadFile(dir / "bk.nvk"), kGoldenFile);
    for (const char* name : {"bk.nvk.part", ".bk.nvk.part", "bk.nvk.tmp"}) {
        const std::string text = std::string("the user's ") + name;
        EXPECT_EQ(ReadFile(dir / name), Bytes(text.begin(), text.end())) << name;
    }
    EXPECT_TRUE(fs::is_fifo(dir / ".bk.nvk.XXXXXX"));
    EXPECT_EQ(FolderNames(dir),
              (std::set<std::string>{"bk.nvk", "bk.nvk.part", ".bk.nvk.part", "bk.nvk.tmp", ".bk.nvk.XXXXXX"}));
}

// The backup is saved as every file a user names is: through a link, a read-only backup refused with its name and
// reason, nothing under a name a user would take after a kill, the user's look-alike files kept.
TEST_F(NvBackup, SavesLikeEveryFile)
{
    // A small module: the table makes many backups.
    NvModule module;
    FillModule(module);
    module.items.erase(550);
    module.maxItem = 4;
    module.Install(*sim);
    corv::test::ExpectSavesLikeEveryFile({"nv backup",
                                          [&](const fs::path& file) -> Status {
                                              CNvAtBackup backup(engine);
                                              if (backup.BACKUP_QCN_IN_AT(QC_FILE_ITEM{"qcn", file.string(), 0, true}))
                                                  return {};
                                              return Error::Make(ErrorKind::System, engine.statusText);
                                          }},
                                         dir);
}

TEST_F(NvBackup, TheThreadedPortCarriesTheSameBackup)
{
    NvModule module;
    module.maxItem = 3;
    module.items[2] = SimNvItem{true, 2, {{0x01, 0x02}, {0xAB, 0xCD}}};
    module.Install(*sim);
    engine.commType = 1;
    CNvAtBackup at(engine);
    ASSERT_TRUE(at.BACKUP_QCN_IN_AT(Item("threaded.nvk"))) << engine.statusText;
    Bytes expected = BackupRecord({0x26, 0x02, 0x00, 0, 1, 2});
    const Bytes second = BackupRecord({0x26, 0x02, 0x00, 1, 0xAB, 0xCD});
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(ReadFile(dir / "threaded.nvk"), expected);
}

// A small module for the failure rows: item 0 holds one byte, item 2 two indexes of two bytes.
std::unique_ptr<NvModule> SmallModule()
{
    auto m = std::make_unique<NvModule>();
    m->maxItem = 3;
    m->items[0] = SimNvItem{false, 1, {{0x5A}}};
    m->items[2] = SimNvItem{true, 2, {{0x01, 0x02}, {0xAB, 0xCD}}};
    return m;
}

// Each step of a backup that fails ends it with that step's text, sent to the window, and leaves no file.
TEST_F(NvBackup, ABackupEndsWithTheTextOfItsFailingStep)
{
    using Fault = NvModule::Fault;
    struct Row {
        const char* name;
        std::function<void(NvModule&, CDownload_Qualcomm&)> arrange;
        std::string text;
        bool textEnds = false;  // the text ends so, after the port's own error text
    };
    const Row rows[] = {
        {"port that does not open", [](NvModule&, CDownload_Qualcomm& e) { e.comPort = kCom + 1; },
         " [Backup qcn in at port open]", true},
        {"maximum length 0", [](NvModule& m, CDownload_Qualcomm&) { m.maxLength = 0; },
         "ERROR, BACKUP_QCN_IN_AT, Max len (0) is wrong!"},
        {"data reads unanswered", [](NvModule& m, CDownload_Qualcomm&) { m.dataFault = Fault::Silent; },
         "FAIL, BACKUP_QCN_IN_AT, Item send(4), Read item data timeout!"},
        {"data of one digit", [](NvModule& m, CDownload_Qualcomm&) { m.dataFault = Fault::Malformed; },
         "ERROR, BACKUP_QCN_IN_AT, Item(0, 0) data count(1) is wrong!"},
        {"parameter reads unanswered", [](NvModule& m, CDownload_Qualcomm&) { m.paramsFault = Fault::Silent; },
         "ERROR, BACKUP_QCN_IN_AT, Read params send(2) timeout!"},
        {"parameters of two numbers", [](NvModule& m, CDownload_Qualcomm&) { m.paramsFault = Fault::Malformed; },
         "FAIL, Get_AT_Nv_Item_Params, Params count (2) is wrong!"},
        {"module deaf before the next index", [](NvModule& m, CDownload_Qualcomm&) { m.deafAfterParamsOf = 2; },
         "FAIL, Read_Nv_Item_Data_In_AT, No data!"},
        {"next index without OK",
         [](NvModule& m, CDownload_Qualcomm&) {
             m.dataFault = Fault::NoOk;
             m.dataFaultFromIndex = 1;
         },
         "FAIL, Read_Nv_Item_Data_In_AT, No rsp ok data!"},
        {"next index without its data",
         [](NvModule& m, CDownload_Qualcomm&) {
             m.dataFault = Fault::NoKey;
             m.dataFaultFromIndex = 1;
         },
         "FAIL, Read_Nv_Item_Data_In_AT, No right key data!"},
        {"next index of an odd digit count",
         [](NvModule& m, CDownload_Qualcomm&) {
             m.dataFault = Fault::Malformed;
             m.dataFaultFromIndex = 1;
         },
         "FAIL, BACKUP_QCN_IN_AT, Nv item 2 index 1 data count (3) is wrong!"},
        // Fits a single value's block, but an index takes the block's first byte.
        {"indexed item of 128 bytes",
         [](NvModule& m, CDownload_Qualcomm&) { m.items[2] = SimNvItem{true, 128, {Bytes(128, 0x11)}}; },
         "ERROR, BACKUP_QCN_IN_AT, Item(2), index(0), P4(128), HexCnt(256), Error 2!"},
    };
    std::vector<std::unique_ptr<NvModule>> modules;  // alive as long as the simulator may still call them
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim->SetByteHandler({});
        sim->ClearScenario();
        sink.Clear();
        engine.comPort = kCom;
        modules.push_back(SmallModule());
        NvModule& module = *modules.back();
        row.arrange(module, engine);
        module.Install(*sim);
        CNvAtBackup at(engine);
        EXPECT_FALSE(at.BACKUP_QCN_IN_AT(Item("bk.nvk")));
        if (row.textEnds) {
            EXPECT_THAT(engine.statusText, ::testing::EndsWith(row.text));
            EXPECT_GT(engine.statusText.size(), row.text.size()) << "the port's reason first";
        } else {
            EXPECT_EQ(engine.statusText, row.text);
        }
        ASSERT_FALSE(sink.Texts().empty());
        EXPECT_EQ(sink.Texts().back(), engine.statusText);
        EXPECT_TRUE(fs::is_empty(dir)) << "a failed backup leaves no file";
    }
    sim->SetByteHandler({});
    sim->ClearScenario();
}

// A backup that meets the file-size limit (a full disk alike) on a record's block fails with the reason. The
// records go out through the file's buffer: the block that crosses its first flush is the one that fails.
TEST_F(NvBackup, ABlockThatCannotBeWrittenFailsTheBackup)
{
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    const long flush = st.st_blksize > 0 ? st.st_blksize : BUFSIZ;
    const int crossing = static_cast<int>(flush / static_cast<long>(kNvkRecordSize));
    if (flush % static_cast<long>(kNvkRecordSize) <= 2)
        GTEST_SKIP() << "a buffer of " << flush << " bytes flushes on a record's head";
    struct Row {
        const char* name;
        bool indexed;  // the crossing record is an index's
        std::string text;
    } rows[] = {
        {"single value", false, "FAIL, BACKUP_QCN_IN_AT, Write data 1 block fail! "},
        {"index", true, "FAIL, BACKUP_QCN_IN_AT, Write data 2 block fail! "},
    };
    // The program's own call from its start: a write past the limit fails instead of ending the process.
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &saved), 0);
    corv::KeepWriteSignalsFromEndingTheProgram();
    rlimit savedLimit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
    std::vector<std::unique_ptr<NvModule>> modules;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim->ClearScenario();
        modules.push_back(std::make_unique<NvModule>());
        NvModule& module = *modules.back();
        module.maxItem = crossing + 1;
        for (int item = 0; item <= module.maxItem; ++item)
            module.items[item] = SimNvItem{row.indexed && item == crossing, 4, {{1, 2, 3, 4}}};
        module.Install(*sim);
        rlimit small = savedLimit;
        small.rlim_cur = static_cast<rlim_t>(flush - 100);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        CNvAtBackup at(engine);
        const bool ok = at.BACKUP_QCN_IN_AT(Item("bk.nvk"));
        ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        EXPECT_FALSE(ok);
        EXPECT_EQ(engine.statusText, row.text + std::strerror(EFBIG));
        EXPECT_TRUE(fs::is_empty(dir)) << "a failed backup leaves no file";
    }
    ::sigaction(SIGXFSZ, &saved, nullptr);
    sim->ClearScenario();
}

// A restore that cannot start, or whose module stops answering as it should, ends with the text of that step.
TEST_F(NvBackup, ARestoreEndsWithTheTextOfItsFailingStep)
{
    using Fault = NvModule::Fault;
    struct Row {
        const char* name;
        std::function<void(NvModule&, CDownload_Qualcomm&)> arrange;
        std::string text;
        bool textEnds = false;  // the text ends so, after the port's own error text
        std::string file = "module.nvk";
    };
    const Row rows[] = {
        {"port that does not open", [](NvModule&, CDownload_Qualcomm& e) { e.comPort = kCom + 1; },
         ", RESTORE_QCN_IN_AT", true},
        {"maximum item 0", [](NvModule& m, CDownload_Qualcomm&) { m.maxItem = 0; },
         "ERROR, RESTORE_QCN_IN_AT, Max item(0) is wrong!"},
        {"maximum length 0", [](NvModule& m, CDownload_Qualcomm&) { m.maxLength = 0; },
         "ERROR, RESTORE_QCN_IN_AT, Max len(0) is wrong!"},
        {"file that is not there", [](NvModule&, CDownload_Qualcomm&) {}, "", false, "gone.nvk"},
        {"file whose read fails", [](NvModule&, CDownload_Qualcomm&) {}, "FAIL, RESTORE_QCN_IN_AT, Read nvk file failed!",
         false, "unreadable.nvk"},
        {"parameters unanswered", [](NvModule& m, CDownload_Qualcomm&) { m.paramsFault = Fault::Silent; },
         "FAIL, Read_Nv_Item_Params_In_AT, No data!"},
        {"parameters without OK", [](NvModule& m, CDownload_Qualcomm&) { m.paramsFault = Fault::NoOk; },
         "FAIL, Read_Nv_Item_Params_In_AT, No rsp ok data!"},
        {"OK without parameters", [](NvModule& m, CDownload_Qualcomm&) { m.paramsFault = Fault::NoKey; },
         "FAIL, Read_Nv_Item_Params_In_AT, No right key data!"},
        {"parameters of two numbers", [](NvModule& m, CDownload_Qualcomm&) { m.paramsFault = Fault::Malformed; },
         "FAIL, Read_Nv_Item_Params_In_AT, Params count (2) is wrong!"},
        {"write unanswered", [](NvModule& m, CDownload_Qualcomm&) { m.writeFault = Fault::Silent; },
         "FAIL, Write_Nv_Item_Data_In_AT, Item(0) index(0) no data!"},
        {"write answered BUSY", [](NvModule& m, CDownload_Qualcomm&) { m.writeFault = Fault::Malformed; },
         "FAIL, Write_Nv_Item_Data_In_AT, Item(0) index(0) no right rsp!"},
    };
    std::ofstream(dir / "module.nvk", std::ios::binary)
        .write(reinterpret_cast<const char*>(kGoldenFile.data()), static_cast<std::streamsize>(kGoldenFile.size()));
    // A regular file that opens but whose read fails.
    fs::create_symlink("/proc/self/mem", dir / "unreadable.nvk");
    // Without the echo that only a probe switches on, what comes back is the module's answer alone.
    sim->SetEcho(false);
    std::vector<std::unique_ptr<NvModule>> modules;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim->ClearScenario();
        sink.Clear();
        engine.comPort = kCom;
        modules.push_back(std::make_unique<NvModule>());
        NvModule& module = *modules.back();
        FillModule(module);
        row.arrange(module, engine);
        module.Install(*sim);
        CNvAtBackup at(engine);
        EXPECT_FALSE(at.RESTORE_QCN_IN_AT(Item(row.file)));
        if (row.text.empty()) {
            EXPECT_THAT(engine.statusText, ::testing::StartsWith("FAIL, RESTORE_QCN_IN_AT, Open qcn.nvk file failed! "));
            EXPECT_THAT(engine.statusText, ::testing::HasSubstr((dir / row.file).string()));
        } else if (row.textEnds) {
            EXPECT_THAT(engine.statusText, ::testing::EndsWith(row.text));
            EXPECT_GT(engine.statusText.size(), row.text.size()) << "the port's reason first";
        } else {
            EXPECT_EQ(engine.statusText, row.text);
        }
        ASSERT_FALSE(sink.Texts().empty());
        EXPECT_EQ(sink.Texts().back(), engine.statusText);
        EXPECT_TRUE(module.Writes().empty());
    }
    sim->ClearScenario();
    sim->SetEcho(true);
}

TEST_F(NvBackup, MaximumItemZeroIsRefused)
{
    NvModule module;
    module.maxItem = 0;
    module.Install(*sim);
    CNvAtBackup at(engine);
    EXPECT_FALSE(at.BACKUP_QCN_IN_AT(Item("none.nvk")));
    EXPECT_EQ(engine.statusText, "ERROR, BACKUP_QCN_IN_AT, Max item (0) is wrong!");
    EXPECT_FALSE(fs::exists(dir / "none.nvk"));
}

TEST_F(NvBackup, APathWithoutExtensionIsProbed)
{
    NvModule module;
    FillModule(module);
    module.Install(*sim);
    QcnRequest request;
    request.qcnBItem = Item("probed");
    std::unique_ptr<IQmslLibrary> library = LoadQmslLibrary("", &engine.statusText);
    ASSERT_TRUE(BACKUP_QCN(engine, *library, request)) << engine.statusText;
    EXPECT_EQ(ReadFile(dir / "probed.nvk"), kGoldenFile);
    const auto commands = sim->Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "ATE1");

    // A port that does not answer AT commands is taken for a diagnostic port: the QCN path, whose library finds
    // no phone behind a port that only echoes.
    sim->ClearScenario();
    sim->AddScenario({{"ATE1", {}, "", false, {}}});
    EXPECT_FALSE(BACKUP_QCN(engine, *library, request));
    EXPECT_EQ(engine.statusText, "FAIL, INIT_LIB_232, IS_PHONE_CONNECTED is timeout!");
    EXPECT_FALSE(fs::exists(dir / "probed.qcn"));

    request.qcnBItem.path = "ab";
    EXPECT_FALSE(BACKUP_QCN(engine, *library, request));
    EXPECT_EQ(engine.statusText, "ERROR, BACKUP_QCN, QCN file path is wrong!");

    // A port that does not open cannot be probed: each way says so after the port's reason, in the window.
    request.qcnBItem = Item("probed");
    request.restoreFlag = true;
    engine.comPort = kCom + 1;
    const std::pair<std::function<bool()>, std::string> probes[] = {
        {[&] { return BACKUP_QCN(engine, *library, request); }, ", BACKUP_QCN, Detect port open!"},
        {[&] { return RESTORE_QCN(engine, *library, request); }, ", RESTORE_QCN, Detect port open"},
    };
    for (const auto& [run, text] : probes) {
        SCOPED_TRACE(text);
        sink.Clear();
        EXPECT_FALSE(run());
        EXPECT_THAT(engine.statusText, ::testing::EndsWith(text));
        EXPECT_GT(engine.statusText.size(), text.size()) << "the port's reason first";
        ASSERT_FALSE(sink.Texts().empty());
        EXPECT_EQ(sink.Texts().back(), engine.statusText);
    }
}

}  // namespace
}  // namespace corv::kestrow::nv_backup_test
