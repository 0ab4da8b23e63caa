// The families whose download a vendor's console program does (NB-IoT updater, Intel download tool, Sahara
// and Firehose loaders), run from the single-port page against stand-ins of those programs
// (tools/vendor-standins) that the test places where the tool folder expects them. The stand-ins hand the
// files to a simulated module over its pty; the module checks each with its own CRC-32 and keeps it.
//
// The operator loads each package through the page's file dialog (its path typed in the dialog's location
// entry) and clicks Start. The machine's devices are on a simulated USB bus (umockdev): a module in its
// emergency download mode, and modules of the Intel kind; their ports all lead to the simulator's pty.
#include "platform/tests/umockdev_record.h"
#include <gtest/gtest.h>
#include <umockdev.h>

#include <wx/gauge.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/frontend/tests/single_page_steps.h"
#include "kestrow/frontend/tests/test_files.h"
#include "kestrow/engines/tests/usb_place.h"
#include "platform/ports.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/vendor_module.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using namespace single_page;
using test_files::ReadFile;
using test_files::WriteRandomFile;
using modemsim::VendorModule;
using modemsim::VendorModuleOptions;

const wxColour kRed(0xFF, 0, 0);

fs::path g_dir;  // the program's working folder, which is its tool folder
int g_com = 0;   // the port of the module in its emergency download mode, the page's port
std::unique_ptr<modemsim::ModemSim> g_sim;
std::shared_ptr<VendorModule> g_module;
UMockdevTestbed* g_testbed = nullptr;

// How many programs started from the tool folder still run.
int StandInsRunning()
{
    int running = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && exe.string().rfind(g_dir.string() + "/", 0) == 0)
            ++running;
    }
    return running;
}

// A module fresh from the factory, with the behaviour the test asks for.
void PlugModule(VendorModuleOptions options = {}) { g_module = VendorModule::Install(*g_sim, std::move(options)); }

// What the module received, as (program, file name, bytes).
using Image = std::tuple<std::string, std::string, std::string>;
std::vector<Image> Received()
{
    std::vector<Image> images;
    for (const auto& image : g_module->Images())
        images.emplace_back(image.program, image.name, std::string(image.bytes.begin(), image.bytes.end()));
    return images;
}

// The operator's way to a firmware file: Load FW Files, the path typed into the file dialog (a '/' opens
// its location entry) and Return. The dialog is centred on the program's window, and keys go where the
// pointer is.
void LoadThroughDialog(const fs::path& file)
{
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_LOAD_FW)); });
    ASSERT_NE(test::WaitForModal(), nullptr) << "no file dialog";
    ASSERT_TRUE(test::MovePointerTo(OnUi([] { return test::ScreenCentre(Frame()); })));
    ASSERT_TRUE(test::Type(file.string()));
    ASSERT_TRUE(Key(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return test::ShownModal() == nullptr; })) << "the file dialog stayed open";
}

void LoadAndWaitForStart(const fs::path& file)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }, 20s));
    LoadThroughDialog(file);
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
}

int Progress() { return OnUi([] { return Control<wxGauge>(IDC_PROGRESS)->GetValue(); }); }

// ---- NB-IoT: the package goes to the module through the updater

const fs::path NbiotPackage() { return g_dir / "nb" / "module.fwpkg"; }

TEST(KestrowVendorPrograms, NbiotUpdaterWritesThePackageToTheModule)
{
    PlugModule();
    LoadAndWaitForStart(NbiotPackage());
    EXPECT_EQ(RunFromStart(), "DownLoad PASS");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(Progress(), 1000);
    EXPECT_EQ(Received(), (std::vector<Image>{{"UEUpdater", "module.fwpkg", ReadFile(NbiotPackage())}}));
    EXPECT_TRUE(g_module->Finished());
    // The updater's raw output is kept in the channel's log.
    EXPECT_NE(ReadFile(g_dir / "NB-IoT" / "1" / "log.txt").find("Update complete"), std::string::npos);
}

TEST(KestrowVendorPrograms, NbiotModuleThatRefusesEndsTheRunRed)
{
    VendorModuleOptions options;
    options.refuse = "battery too low";
    PlugModule(options);
    LoadAndWaitForStart(NbiotPackage());
    EXPECT_EQ(RunFromStart(), "Download Fail");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed);
    EXPECT_TRUE(g_module->Images().empty());
    EXPECT_NE(ReadFile(g_dir / "NB-IoT" / "1" / "log.txt").find("battery too low"), std::string::npos);
}

// A tool folder without the updater: the operator is told in a message box, and the run ends red.
TEST(KestrowVendorPrograms, NbiotUpdaterMissingIsToldInAMessageBox)
{
    PlugModule();
    const fs::path updater = g_dir / "NB-IoT" / "1" / "UEUpdaterCLI" / kNbiotUpdaterName;
    fs::rename(updater, g_dir / "updater-away");
    LoadAndWaitForStart(NbiotPackage());
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_NE(test::WaitForModal(60s), nullptr);
    // The updater is named with the reason, in the box and in the status behind it.
    const std::string told = "Create process fail! " + updater.string() + ": No such file or directory";
    EXPECT_EQ(test::ModalMessage(), told);
    EXPECT_EQ(OnUi([] { return Status(); }), told);
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
    EXPECT_EQ(OnUi([] { return Status(); }), told);
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed);
    EXPECT_TRUE(g_module->Programs().empty());
    fs::rename(g_dir / "updater-away", updater);
}

fs::path NbiotLog() { return g_dir / "NB-IoT" / "1" / "log.txt"; }

// Anything but a regular file in the log's place (a FIFO no one reads would hold the run for good) ends the run
// before the updater starts: the status and a box name the log and what stands there, and it is left as it is.
TEST(KestrowVendorPrograms, NbiotLogThatIsNoRegularFileEndsTheRunWithItsKind)
{
    PlugModule();
    LoadAndWaitForStart(NbiotPackage());
    const struct {
        const char* kind;
        std::function<void()> place;
    } stands[] = {
        {"a FIFO", [] { ASSERT_EQ(::mkfifo(NbiotLog().c_str(), 0600), 0); }},
        {"a folder", [] { fs::create_directory(NbiotLog()); }},
        {"a device", [] { fs::create_symlink("/dev/zero", NbiotLog()); }},
    };
    for (const auto& stand : stands) {
        SCOPED_TRACE(stand.kind);
        fs::remove(NbiotLog());
        stand.place();
        Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
        ASSERT_NE(test::WaitForModal(60s), nullptr) << OnUi([] { return Status(); });
        const std::string told = NbiotLog().string() + " open failure: it is " + stand.kind +
                                 ", not a regular file; it is left as it is";
        EXPECT_EQ(test::ModalMessage(), told);
        EXPECT_EQ(OnUi([] { return Status(); }), told);
        ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
        ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
        EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed);
        EXPECT_TRUE(fs::exists(fs::symlink_status(NbiotLog())));
    }
    EXPECT_TRUE(g_module->Programs().empty());
    fs::remove(NbiotLog());
    // With the log back the next run writes the module.
    EXPECT_EQ(RunFromStart(), "DownLoad PASS");
}

// A log whose every write fails (a file of the kernel's that takes no such text stands for a full disk) loses
// its lines, not the download: the module gets the package, and once the run has ended a box names the log and
// the reason, once.
TEST(KestrowVendorPrograms, NbiotLogThatCannotBeWrittenIsToldOnceAndTheDownloadGoesOn)
{
    if (!fs::exists("/proc/self/clear_refs"))
        GTEST_SKIP() << "no /proc/self/clear_refs";
    PlugModule();
    LoadAndWaitForStart(NbiotPackage());
    fs::remove(NbiotLog());
    fs::create_symlink("/proc/self/clear_refs", NbiotLog());
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_NE(test::WaitForModal(200s), nullptr) << OnUi([] { return Status(); });
    EXPECT_EQ(test::ModalMessage(), "ERROR, The log file " + NbiotLog().string() +
                                        " cannot be written (Invalid argument); its lines are lost, the run goes on.");
    EXPECT_EQ(OnUi([] { return Status(); }), "DownLoad PASS");
    EXPECT_EQ(Received(), (std::vector<Image>{{"UEUpdater", "module.fwpkg", ReadFile(NbiotPackage())}}));
    EXPECT_TRUE(g_module->Finished());
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_TRUE(test::HoldsThroughout([] { return test::ShownModal() == nullptr; }, 1s)) << test::ModalMessage();
    fs::remove(NbiotLog());
}

// ---- Qualcomm 8917: programmer through the Sahara loader, images, patch and reset through the Firehose loader

const fs::path FirehoseFolder() { return g_dir / "fh"; }

TEST(KestrowVendorPrograms, FirehosePackageReachesTheModuleInItsEmergencyDownloadMode)
{
    PlugModule();
    LoadAndWaitForStart(FirehoseFolder() / "boot.img");
    EXPECT_EQ(RunFromStart(), "PASS, FW upgrade success.");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(Progress(), 1000);
    const fs::path dir = FirehoseFolder();
    EXPECT_EQ(Received(), (std::vector<Image>{
                              {"QSaharaServer", "prog_emmc_firehose_8917_ddr.mbn",
                               ReadFile(dir / "prog_emmc_firehose_8917_ddr.mbn")},
                              {"fh_loader", "boot.img", ReadFile(dir / "boot.img")},
                              {"fh_loader", "system.img", ReadFile(dir / "system.img")},
                          }));
    EXPECT_EQ(g_module->Programs(),
              (std::vector<std::string>{"QSaharaServer", "fh_loader", "fh_loader", "fh_loader"}));
    EXPECT_EQ(g_module->Settings(),
              (std::map<std::string, std::string>{{"active-partition", "0"}, {"patches", "2"}}));
    EXPECT_TRUE(g_module->Finished());
    EXPECT_EQ(g_module->BadChecksums(), 0);
}

// The module stops answering when the loader asks it to set its boot partition: the step's time-out ends
// the run, and the loader left waiting is ended.
TEST(KestrowVendorPrograms, FirehoseModuleThatHangsTimesTheResetStepOut)
{
    VendorModuleOptions options;
    options.silentFrom = 8;  // Sahara 2 requests, images 3, patch 2: the reset's HELLO is the 8th
    PlugModule(options);
    LoadAndWaitForStart(FirehoseFolder() / "boot.img");
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    // The loader has asked and waits for the module's answer.
    ASSERT_TRUE(WaitUntil([] { return g_module->Programs().size() == 4 && StandInsRunning() == 1; }, 120s));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
    EXPECT_EQ(OnUi([] { return Status(); }), "FAIL, DL_Reset, Time out!");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed);
    EXPECT_EQ(g_module->Images().size(), 3u);
    EXPECT_FALSE(g_module->Finished());
    EXPECT_TRUE(WaitUntil([] { return StandInsRunning() == 0; })) << "the waiting loader was left running";
}

// ---- Intel: five .fls files through the download tool, on the USB channel of the module that has just
// entered its download mode (the page's default), or on the channel number the page's setting names

const fs::path IntelFolder() { return g_dir / "int"; }
const char* const kFls[] = {"psi.fls", "slb.fls", "modem_fw.fls", "mod_1.fls", "msy.fls"};
const char* const kIntelModulePlace = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";

std::string RecordText(const char* file) { return corv::test::ReadUmockdevRecord(file); }

// Adds devices in umockdev's record format; false with the reason on stderr.
bool AddDevices(const std::string& record)
{
    std::string why;
    if (corv::test::AddUmockdevRecord(g_testbed, record, why))
        return true;
    std::fprintf(stderr, "umockdev: %s\n", why.c_str());
    return false;
}

void ExpectIntelFilesReceived()
{
    std::vector<Image> expected;
    for (const char* name : kFls)
        expected.emplace_back("DownloadTool", name, ReadFile(IntelFolder() / name));
    EXPECT_EQ(Received(), expected);
    EXPECT_EQ(g_module->Settings().at("erase-mode"), "0");
    EXPECT_TRUE(g_module->Finished());
}

// Another module of the kind sits idle on the bus; the operator's module enters its download mode once the
// engine watches the bus, and is the one the tool is given.
TEST(KestrowVendorPrograms, IntelToolWritesTheFiveFlsFilesToTheModuleThatBecameActive)
{
    PlugModule();
    LoadAndWaitForStart(IntelFolder() / "psi.fls");
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_TRUE(WaitUntil([] { return Status().rfind("Scan active usb dev( 1-5 )", 0) == 0; }, 60s))
        << OnUi([] { return Status(); });
    ASSERT_TRUE(AddDevices(RecordText(CORV_INTEL_RECORD)));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 120s));
    EXPECT_EQ(OnUi([] { return Status(); }), "PASS, FW upgrade success.");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(Progress(), 1000);
    ExpectIntelFilesReceived();
    for (const char* path : {"/1-4:1.0/ttyUSB1/tty/ttyUSB1", "/1-4:1.0/ttyUSB1", "/1-4:1.0", ""})
        umockdev_testbed_remove_device(g_testbed, (std::string(kIntelModulePlace) + path).c_str());
}

TEST(KestrowVendorPrograms, IntelToolOnTheChannelNumberTheSettingsName)
{
    std::ofstream(g_dir / "Params_Main.ini") << "[INTEL]\nDL_TYPE=1\n";
    PlugModule();
    LoadAndWaitForStart(IntelFolder() / "psi.fls");
    EXPECT_EQ(RunFromStart(), "PASS, FW upgrade success.");
    ExpectIntelFilesReceived();
}

TEST(KestrowVendorPrograms, IntelModuleThatRefusesEndsTheRunWithTheToolsError)
{
    VendorModuleOptions options;
    options.refuse = "secure boot check failed";
    PlugModule(options);
    LoadAndWaitForStart(IntelFolder() / "psi.fls");
    EXPECT_EQ(RunFromStart(), "FAIL, DL_FLS_FILE_IN_EXE, Download error!");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed);
    EXPECT_TRUE(g_module->Images().empty());
}

// Places the stand-in under each vendor program's name where the tool folder expects it.
void InstallStandIns(const fs::path& toolDir)
{
    const std::pair<fs::path, const char*> places[] = {
        {toolDir / "NB-IoT" / "1" / "UEUpdaterCLI", kNbiotUpdaterName},
        {toolDir / "INT" / "CH1", kIntelToolName},
        {toolDir / "QCMM" / "CH1", "QSaharaServer.exe"},
        {toolDir / "QCMM" / "CH1", "fh_loader.exe"},
    };
    for (const auto& [folder, name] : places) {
        fs::create_directories(folder);
        fs::copy_file(CORV_VENDOR_STANDIN, folder / name, fs::copy_options::overwrite_existing);
    }
}

void WritePackages()
{
    WriteRandomFile(NbiotPackage(), 40000, 1);

    const fs::path fh = FirehoseFolder();
    WriteRandomFile(fh / "prog_emmc_firehose_8917_ddr.mbn", 12000, 2);
    WriteRandomFile(fh / "boot.img", 30000, 3);
    WriteRandomFile(fh / "system.img", 50000, 4);
    std::ofstream(fh / "rawprogram_unsparse.xml")
        << "<?xml version=\"1.0\" ?>\n<data>\n"
           "  <program SECTOR_SIZE_IN_BYTES=\"512\" filename=\"boot.img\" label=\"boot\" "
           "num_partition_sectors=\"65536\" physical_partition_number=\"0\" start_sector=\"131072\"/>\n"
           "  <program SECTOR_SIZE_IN_BYTES=\"512\" filename=\"\" label=\"cache\" "
           "num_partition_sectors=\"65536\" physical_partition_number=\"0\" start_sector=\"196608\"/>\n"
           "  <program SECTOR_SIZE_IN_BYTES=\"512\" filename=\"system.img\" label=\"system\" "
           "num_partition_sectors=\"262144\" physical_partition_number=\"0\" start_sector=\"262144\"/>\n"
           "</data>\n";
    std::ofstream(fh / "patch0.xml")
        << "<?xml version=\"1.0\" ?>\n<patches>\n"
           "  <patch SECTOR_SIZE_IN_BYTES=\"512\" byte_offset=\"168\" filename=\"DISK\" "
           "physical_partition_number=\"0\" size_in_bytes=\"8\" start_sector=\"1\" value=\"NUM_DISK_SECTORS-34.\"/>\n"
           "  <patch SECTOR_SIZE_IN_BYTES=\"512\" byte_offset=\"48\" filename=\"DISK\" "
           "physical_partition_number=\"0\" size_in_bytes=\"8\" start_sector=\"1\" value=\"NUM_DISK_SECTORS-1.\"/>\n"
           "</patches>\n";

    for (unsigned i = 0; i < std::size(kFls); ++i)
        WriteRandomFile(IntelFolder() / kFls[i], 5000 + 3000 * i, 10 + i);
}

// The COM number the tool's map gives the port of a device that is not on the bus yet.
int ReserveComNumber(const std::string& identity, const std::vector<int>& taken)
{
    PortMap map(DefaultPortMapFile("kestrow"));
    (void)map.Load();
    const int number = map.Assign(identity, taken);
    return map.Save() ? number : 0;
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    // A folder whose path is typed without Shift: the tests type paths into the file dialog.
    k::g_dir = fs::temp_directory_path() / ("kestrow-vendor-" + std::to_string(::getpid()));
    fs::remove_all(k::g_dir);
    fs::create_directories(k::g_dir);
    ::setenv("XDG_CONFIG_HOME", k::g_dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", k::g_dir.c_str(), 1);
    k::g_testbed = umockdev_testbed_new();
    // The module in its emergency download mode, and an idle module of the Intel kind.
    std::string idle = k::RecordText(CORV_INTEL_RECORD);
    for (auto [from, to] : {std::pair<std::string, std::string>{"1-4", "1-5"}, {"ttyUSB1", "ttyUSB2"}})
        for (std::size_t at = idle.find(from); at != std::string::npos; at = idle.find(from, at + to.size()))
            idle.replace(at, from.size(), to);
    if (!k::AddDevices(k::RecordText(CORV_QDLOADER_RECORD)) || !k::AddDevices(idle))
        return 1;
    k::g_com = k::testing::ComAtPlace("1-3");
    // Where the Intel module will be once it enters its download mode.
    const int intelCom = k::ReserveComNumber("usb:1-4:1.0-port0", {k::g_com, k::testing::ComAtPlace("1-5")});
    auto sim = corv::modemsim::ModemSim::Open();
    if (k::g_com == 0 || intelCom == 0 || !sim) {
        std::fprintf(stderr, "no module port (COM%d, COM%d) or no simulator\n", k::g_com, intelCom);
        return 1;
    }
    k::g_sim = std::move(*sim);
    // The same simulated module answers on every port; USB channel 1 is the Intel tool's channel setting.
    for (int number : {k::g_com, intelCom, 1})
        ::setenv(("CORV_PORT_COM" + std::to_string(number)).c_str(), k::g_sim->SlavePath().c_str(), 1);

    k::InstallStandIns(k::g_dir);
    k::WritePackages();
    std::ofstream(k::g_dir / "MainConfig.ini") << "[Main]\nCom_Main=" << k::g_com << "\n";
    if (::chdir(k::g_dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::single_page::TestedKestrowApp);
    k::g_module.reset();
    k::g_sim.reset();
    g_object_unref(k::g_testbed);
    std::error_code ec;
    fs::remove_all(k::g_dir, ec);
    return result;
}
