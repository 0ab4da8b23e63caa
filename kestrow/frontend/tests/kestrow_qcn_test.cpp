// The QCN options of the single-port page, run by the operator against a simulated module whose NV items
// sit behind its diagnostic port. MainConfig.ini names a DMSS package that holds the module's factory QCN
// file and the backup file ("bk", as the save dialog leaves it: the engine adds the extension). The operator
// opens the hidden Option list with its key, picks an operation and clicks Start; the program's own NV
// library does the work. Backup and restore around a download meet the module after its reset as a new
// device on a COM number of its own.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include <unistd.h>

#include "kestrow/engines/qualcomm/qmsl_own.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "kestrow/frontend/tests/single_page_steps.h"
#include "kestrow/frontend/ui/dlg_example.h"
#include "kestrow/frontend/ui/kestrow_app.h"
#include "kestrow/frontend/ui/kestrow_view.h"
#include "kestrow/frontend/ui/main_frame.h"
#include "platform/wx/testing/window_test.h"
#include "tools/modem-sim/behaviours.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/nv_diag.h"
#include "tools/modem-sim/nv_module.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using test::Click;
using test::Key;
using test::OnUi;
using test::WaitUntil;
using namespace single_page;

constexpr int kCom = 243;       // the module's diagnostic port as the page's setting names it
constexpr int kComAfter = 244;  // where the module shows up after its reset
fs::path g_dir;
testing::Package g_package;
std::vector<QCN_RECORD> g_factoryQcn;

enum Operation { kDownload = 0, kBackup = 1, kRestore = 2, kBackupRestore = 3, kBackupRestoreWithQcn = 4 };

// The module's own NV items: single values and one indexed item of three values.
std::map<int, modemsim::SimNvItem> ModuleItems(std::uint8_t seed)
{
    std::map<int, modemsim::SimNvItem> items;
    items[550] = {false, 4, {{seed, 2, 3, 4}}};
    items[2000] = {true, 2, {{0xAB, seed}, {0x7E, 0x7D}, {seed, 0}}};
    items[6828] = {false, 128, {testing::RandomBytes(128, seed)}};
    return items;
}

// What the items are as records of a QCN file, in the order the definition file names them.
std::vector<QCN_RECORD> RecordsOf(const std::map<int, modemsim::SimNvItem>& items)
{
    std::vector<QCN_RECORD> records;
    for (int id : {550, 2000, 6828}) {
        const auto& item = items.at(id);
        for (std::size_t index = 0; index < item.values.size(); ++index) {
            QCN_RECORD r{static_cast<std::uint16_t>(id), static_cast<std::uint8_t>(index), {}};
            std::copy(item.values[index].begin(), item.values[index].end(), r.data.begin());
            records.push_back(r);
        }
    }
    return records;
}

// A module on the bus: its diagnostic port at COM243, back at COM244 after its reset.
struct Module {
    std::unique_ptr<modemsim::DmssModule> dmss;
    std::unique_ptr<modemsim::NvDiagService> nv;
};
Module g_module;

void PlugModule(std::uint8_t seed, std::uint8_t partitionStatus = 0)
{
    g_module = {};
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    options.device.partitionStatus = partitionStatus;
    // The firmware comes up after the engine's own pause behind the reset, so the engine sees it arrive.
    options.offBusAfterReset = 7000ms;
    options.linkPathAfterReset = (g_dir / "usb-0:1.2:1.0-firmware").string();
    auto module = modemsim::DmssModule::Open((g_dir / "usb-0:1.2:1.0").string(), options);
    ASSERT_TRUE(module);
    g_module.dmss = std::move(*module);
    g_module.nv = std::make_unique<modemsim::NvDiagService>(ModuleItems(seed));
    g_module.nv->Install(g_module.dmss->Device());
}

std::vector<QCN_RECORD> QcnFile(const fs::path& path)
{
    std::vector<QCN_RECORD> records;
    EXPECT_EQ(Read_Qcn_File(path.string(), &records), kQcnOk) << path;
    return records;
}

TEST(KestrowQcn, BackupQcnSavesTheModulesItemsAndRestoreQcnPutsThemBack)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && StartEnabled(); }, 20s)) << OnUi([] { return Status(); });
    PlugModule(1);
    const auto original = g_module.nv->Items();

    ChooseOperation(kBackup);
    EXPECT_EQ(OnUi([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->GetLabel().utf8_string(); }), "Set Backup File");
    const std::string backupPath = (g_dir / "bk").string();
    EXPECT_EQ(RunFromStart(), "Save nv data as QCN-BACKUP successfully. " + backupPath + ".qcn");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(QcnFile(g_dir / "bk.qcn"), RecordsOf(original));
    EXPECT_FALSE(g_module.nv->InFtmMode());

    // The items change (a bad calibration, say); the restore brings the saved ones back.
    g_module.nv->SetItems(ModuleItems(9));
    ChooseOperation(kRestore);
    EXPECT_EQ(OnUi([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->GetLabel().utf8_string(); }), "Load Restore File");
    EXPECT_EQ(RunFromStart(), "Restore nv data to module successfully");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(RecordsOf(g_module.nv->Items()), RecordsOf(original));
    EXPECT_FALSE(g_module.nv->InFtmMode());
}

// Backup, download, and the restore on the port the module came back on: what was written back is what was
// saved before the download.
TEST(KestrowQcn, BackupAndRestoreAroundTheDownloadFollowTheModuleToItsNewPort)
{
    PlugModule(3);
    const auto original = g_module.nv->Items();
    ChooseOperation(kBackupRestore);
    EXPECT_EQ(RunFromStart(), "Restore nv data to module successfully");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);

    EXPECT_EQ(g_module.dmss->LinkPath(), (g_dir / "usb-0:1.2:1.0-firmware").string());
    const auto images = g_module.dmss->Device().Images();
    ASSERT_EQ(images.size(), 5u);
    EXPECT_TRUE(images[3].bytes == g_package.images["amss.mbn"]);
    EXPECT_TRUE(images[4].bytes == g_package.efs);
    EXPECT_EQ(QcnFile(g_dir / "qcn_backup.qcn"), RecordsOf(original));
    std::vector<QCN_RECORD> written;
    for (const auto& w : g_module.nv->Writes()) {
        QCN_RECORD r{static_cast<std::uint16_t>(w.item), static_cast<std::uint8_t>(w.index), {}};
        std::copy(w.bytes.begin(), w.bytes.end(), r.data.begin());
        written.push_back(r);
    }
    EXPECT_EQ(written, RecordsOf(original));
}

// With the package's QCN as well: the backup goes back first, the package's file last, so the module ends
// with the factory items.
TEST(KestrowQcn, BackupAndRestoreWithThePackagesQcnEndsWithTheFactoryItems)
{
    PlugModule(5);
    ChooseOperation(kBackupRestoreWithQcn);
    EXPECT_EQ(RunFromStart(), "Restore nv data to module successfully");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(RecordsOf(g_module.nv->Items()), g_factoryQcn);
    EXPECT_EQ(g_module.nv->Writes().size(), 2 * g_factoryQcn.size());
}

// "Backup & Restore QCN + Download MBN" against the simulator's DMSS device as its program starts it (tools/modem-sim
// --device dmss): the device comes back at the same link after its reset, once its firmware is up, and the restore
// writes the saved items back there. What the device says is read from its lines, as a tester reads them.
TEST(KestrowQcn, BackupDownloadAndRestoreOnTheSimulatorsDmssDevice)
{
    g_module = {};
    const fs::path link = g_dir / "usb-0:1.2:1.0";
    fs::remove(link);
    modemsim::ProgramOptions options;
    options.outDir = g_dir / "sim-out";
    fs::create_directories(options.outDir);
    const modemsim::BehaviourEntry* entry = nullptr;
    for (const modemsim::BehaviourEntry& e : modemsim::Behaviours())
        if (e.name == "dmss")
            entry = &e;
    ASSERT_NE(entry, nullptr);
    auto started = entry->start(modemsim::BehaviourSetup{nullptr, &options, link, "dmss"});
    ASSERT_TRUE(started) << started.error().text;
    std::unique_ptr<modemsim::RunningBehaviour> device = std::move(*started);
    std::vector<std::string> said;
    auto hear = [&] {
        for (std::string& line : device->Poll())
            said.push_back(std::move(line));
        return said;
    };
    auto heard = [&](const std::string& prefix) {
        for (const std::string& line : hear())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    };

    ChooseOperation(kBackupRestore);
    EXPECT_EQ(RunFromStart(), "Restore nv data to module successfully");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(device->DevicePath(), link.string());

    // The items saved before the download are the ones written back after it.
    EXPECT_EQ(QcnFile(g_dir / "qcn_backup.qcn").size(), 5u);
    std::vector<std::string> writes;
    for (const std::string& line : hear())
        if (line.rfind("nv: write ", 0) == 0)
            writes.push_back(line);
    EXPECT_EQ(writes, (std::vector<std::string>{"nv: write item 1 index 0: \\x01\\x02\\x03\\x04",
                                                "nv: write item 2 index 0: \\x10\\x11",
                                                "nv: write item 2 index 1:  !",
                                                "nv: write item 2 index 2: 01",
                                                "nv: write item 5 index 0: CORVANE\\x00"}))
        << "heard:\n" << [&] { std::string all; for (const auto& l : said) all += l + "\n"; return all; }();
    // The images arrived as the package holds them (the device writes them out once they settle).
    ASSERT_TRUE(WaitUntil([&] { return heard("dmss-image-4-type_5.bin "); }, 10s));
    std::ifstream amss(options.outDir / "dmss-image-4-type_5.bin", std::ios::binary);
    const testing::Bytes got((std::istreambuf_iterator<char>(amss)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(got == g_package.images["amss.mbn"]);
    const std::vector<std::string> restarts{"restarted into its boot loader", "restarted into the RAM programmer",
                                            "reset into its firmware"};
    for (const std::string& restart : restarts)
        EXPECT_TRUE(heard(restart)) << restart;
    device.reset();
    fs::remove(link);
}

// A module that answers AT commands on the port: "Backup QCN" saves its items over the maker's AT commands
// into an ".nvk" file, and "Restore QCN" writes every one of them back.
TEST(KestrowQcn, BackupAndRestoreOverAtCommandsOnAModuleThatAnswersThem)
{
    g_module = {};
    auto opened = modemsim::ModemSim::Open();
    ASSERT_TRUE(opened);
    std::unique_ptr<modemsim::ModemSim> sim = std::move(*opened);
    modemsim::NvModule nv;
    nv.maxItem = 30;
    nv.items[3] = {false, 4, {{0xDE, 0xAD, 0xBE, 0xEF}}};
    nv.items[20] = {true, 2, {{0x01, 0x02}, {0xAB, 0xCD}}};
    nv.Install(*sim);
    const fs::path link = g_dir / "usb-0:1.2:1.0";
    fs::remove(link);
    ASSERT_EQ(::symlink(sim->SlavePath().c_str(), link.c_str()), 0);

    ChooseOperation(kBackup);
    const std::string backup = (g_dir / "bk.nvk").string();
    EXPECT_EQ(RunFromStart(), "Save nv data as QCN-BACKUP successfully. " + backup);
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(fs::file_size(backup), 3 * 131u);

    ChooseOperation(kRestore);
    EXPECT_EQ(RunFromStart(), "Restore nv data to module successfully");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    const std::vector<modemsim::NvModule::Write> expected{
        {3, 0, {0xDE, 0xAD, 0xBE, 0xEF}}, {20, 0, {0x01, 0x02}}, {20, 1, {0xAB, 0xCD}}};
    EXPECT_EQ(nv.Writes(), expected);
    fs::remove(link);
}

// What an engine tells the operator comes up over the window while the run waits; the operator's Enter closes
// it and the run goes on. A module whose flash holds another partition table takes the new one.
TEST(KestrowQcn, EngineNoticeWaitsForTheOperatorsOk)
{
    PlugModule(7, 1);
    ChooseOperation(kDownload);
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_NE(test::WaitForModal(120s), nullptr) << OnUi([] { return Status(); });
    EXPECT_EQ(OnUi([] { return test::ModalMessage(); }), "Partition table differs, override is accepted");
    EXPECT_FALSE(OnUi([] { return StartEnabled(); }));
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 200s));
    // The package's QCN is restored after the download.
    EXPECT_EQ(OnUi([] { return Status(); }), "Restore nv data to module successfully");
    EXPECT_EQ(g_module.dmss->Device().PartitionOverrides(), (std::vector<int>{0, 1}));
    EXPECT_EQ(RecordsOf(g_module.nv->Items()), g_factoryQcn);
}

// A Qualcomm flash stopped half-way can leave a module that no longer starts: after the load the page offers no
// Stop button and tells the operator to let the download finish.
TEST(KestrowQcn, QualcommLoadHidesTheStopButton)
{
    ChooseOperation(kBackupRestore);  // each pick loads the package again
    ChooseOperation(kDownload);
    EXPECT_FALSE(OnUi([] { return Control<wxButton>(IDC_BTN_STOP)->IsShown(); }));
    EXPECT_EQ(OnUi([] { return Status(); }),
              "Do not remove USB or terminate the downloading process before it completes.");
}

// Closing the window during a run stops the run: the engine gives up its wait for the module's port, so the
// package's QCN is never written, and the window goes.
TEST(KestrowQcn, ClosingTheWindowStopsTheRun)
{
    PlugModule(9);
    ChooseOperation(kDownload);
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_TRUE(WaitUntil([] { return Status().rfind("Detect dynamic new com port", 0) == 0; }, 120s))
        << OnUi([] { return Status(); });
    // Once the window closes with a run under way the UI takes no more calls: its end is told by the frame's
    // own destroy event.
    auto gone = std::make_shared<std::promise<void>>();
    std::future<void> destroyed = gone->get_future();
    OnUi([gone] {
        wxWindow* frame = Frame();
        frame->Bind(wxEVT_DESTROY, [gone, frame](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == frame)
                gone->set_value();
            event.Skip();
        });
        frame->Close(true);
    });
    ASSERT_EQ(destroyed.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(g_module.nv->Writes().empty());
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    std::string dir = (fs::temp_directory_path() / "kestrow-qcn-app-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    k::g_package = k::testing::MakePackage(k::g_dir / "fw", 0, 20000, true);
    if (k::g_package.emergencyRam.empty())
        return 1;
    // The package's QCN file, as the NV library writes one.
    k::g_factoryQcn = k::RecordsOf(k::ModuleItems(0x42));
    if (!k::Write_Qcn_File((k::g_package.folder / "factory.qcn").string(), k::g_factoryQcn))
        return 1;
    {
        std::ofstream ini(k::g_dir / "MainConfig.ini");
        ini << "[Main]\nScat_Cfg_File_Path=" << k::g_package.File("amss.mbn").string() << "\nCom_Main=" << k::kCom
            << "\nQCN_Temp_File_Path=" << (k::g_dir / "bk").string() << "\n";
        std::ofstream(k::g_dir / "NvDefinition.xml")
            << "<NvDefinition>\n  <NvItem id=\"550\"/>\n  <NvItem id=\"2000\"/>\n  <NvItem id=\"6828\"/>\n"
               "  <NvItem id=\"7001\"/>\n  <NvItem id=\"1\"/>\n  <NvItem id=\"2\"/>\n  <NvItem id=\"5\"/>\n"
               "</NvDefinition>\n";
    }
    ::setenv(("CORV_PORT_COM" + std::to_string(k::kCom)).c_str(), (k::g_dir / "usb-0:1.2:1.0").c_str(), 1);
    ::setenv(("CORV_PORT_COM" + std::to_string(k::kComAfter)).c_str(),
             (k::g_dir / "usb-0:1.2:1.0-firmware").c_str(), 1);
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::single_page::TestedKestrowApp);
    k::g_module = {};
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
