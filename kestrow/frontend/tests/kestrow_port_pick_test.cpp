// The single-port page as an operator meets it on a line with two modules, each on a port of its own (two
// simulated RDA modules, COM241 and COM242). The program starts on a MainConfig.ini whose firmware path names a
// FIFO and with a debug log that cannot be opened, and the maker's NV library missing: the window comes up with
// the firmware refused and no box. The operator then loads an RDA firmware, picks the second port in the COM
// Port list with the keys, and Start writes the second module only. After it: which families offer Stop, a
// missing vendor program named with its reason, and the debug log's box on the first log line of a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/tooltip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrow/frontend/tests/single_page_steps.h"
#include "kestrow/frontend/tests/test_files.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/rda_device.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using namespace single_page;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kFirstCom = 241;
constexpr int kSecondCom = 242;
const wxColour kRed(0xFF, 0, 0);
const char* const kDoNotRemove = "Do not remove USB or terminate the downloading process before it completes.";
using testing::kNvNote;

fs::path g_dir;
struct Module {
    std::unique_ptr<modemsim::ModemSim> sim;
    std::shared_ptr<modemsim::RdaDevice> device;
};
Module g_modules[2];

fs::path Fifo() { return g_dir / "fw" / "held.lod"; }
fs::path LogFile() { return g_dir / "Debug_Log_File.log"; }

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A .lod file: "#" header lines, per phase an "@" address line and one word a line in 8 hex digits.
std::string LodText(const std::vector<std::pair<std::uint32_t, std::size_t>>& phases, unsigned seed,
                    const std::string& header)
{
    std::mt19937 random(seed);
    std::string text = "#Built by the chip maker's linker\n" + header + "\n";
    char line[16];
    for (const auto& [address, words] : phases) {
        std::snprintf(line, sizeof line, "@%08x", address);
        text += std::string(line) + "\n";
        for (std::size_t i = 0; i < words; ++i) {
            std::snprintf(line, sizeof line, "%08x", static_cast<std::uint32_t>(random()));
            text += std::string(line) + "\n";
        }
    }
    return text + "#checksum=1\n";
}

std::vector<std::string> ListedFiles()
{
    return OnUi([] {
        std::vector<std::string> rows;
        auto* list = Control<wxListCtrl>(IDC_LIST_FILES);
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i, 1).utf8_string());
        return rows;
    });
}

// Load FW Files, the path typed into the file dialog (a '/' opens its location entry) and Return; the dialog is
// centred on the window, and keys go where the pointer is. Returns once the page shows the load's end: by
// default a list of other files and Start enabled.
void LoadThroughDialog(const fs::path& file, std::function<bool()> loaded = {})
{
    ASSERT_TRUE(WaitUntil([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }, 20s));
    const auto before = ListedFiles();
    if (!loaded)
        loaded = [before] { return ListedFiles() != before && StartEnabled(); };
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_LOAD_FW)); });
    ASSERT_NE(test::WaitForModal(), nullptr) << "no file dialog";
    ASSERT_TRUE(test::MovePointerTo(OnUi([] { return test::ScreenCentre(Frame()); })));
    ASSERT_TRUE(test::Type(file.string()));
    ASSERT_TRUE(Key(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return test::ShownModal() == nullptr; })) << "the file dialog stayed open";
    ASSERT_TRUE(WaitUntil(loaded)) << file << ": " << OnUi([] { return Status(); });
}

wxComboBox* PortList() { return Control<wxComboBox>(IDC_COMBO_COM); }
std::string ShownPort() { return OnUi([] { return PortList()->GetStringSelection().utf8_string(); }); }
bool StopShown() { return OnUi([] { return Control<wxButton>(IDC_BTN_STOP)->IsShown(); }); }
std::string StatusTip()
{
    return OnUi([] {
        wxToolTip* tip = Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetToolTip();
        return tip ? tip->GetTip().utf8_string() : std::string();
    });
}

// The operator opens the port list with a click on its arrow, steps the highlight to the entry whose text starts
// with `com` with the arrow keys and takes it with Return.
void PickPort(const std::string& com)
{
    const auto [from, to] = OnUi([&] {
        int current = PortList()->GetSelection(), target = -1;
        for (unsigned i = 0; i < PortList()->GetCount(); ++i)
            if (PortList()->GetString(i).utf8_string().rfind(com, 0) == 0)
                target = static_cast<int>(i);
        return std::pair{current, target};
    });
    ASSERT_GE(to, 0) << "no entry " << com;
    ASSERT_GE(from, 0);
    Click([] { return static_cast<wxWindow*>(PortList()); },
          OnUi([] { return wxPoint(PortList()->GetClientSize().x - 8, PortList()->GetClientSize().y / 2); }));
    ASSERT_TRUE(WaitUntil([] { return test::DropDownShown(PortList()); })) << "the list did not drop down";
    for (int i = from; i != to; i += to > from ? 1 : -1)
        Key(to > from ? WXK_DOWN : WXK_UP);
    Key(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([] { return !test::DropDownShown(PortList()); }));
    ASSERT_TRUE(WaitUntil([&] { return ShownPort().rfind(com, 0) == 0; })) << ShownPort();
}

// The start: the firmware path is a FIFO that nothing writes, and the log cannot be opened (a folder stands in
// its place). The page comes up with the reason, and no box stands in the way.
TEST(KestrowPortPick, StartsWithARefusedFirmwarePathAndNoLogBox)
{
    const std::string refused = "ERROR, " + Fifo().string() + " is a FIFO, not a regular file; it was not read";
    ASSERT_TRUE(WaitUntil([&] { return Frame() != nullptr && Status() == refused; }, 30s))
        << OnUi([] { return Status(); });
    EXPECT_EQ(test::ShownModal(), nullptr) << test::ModalMessage();
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed);
    EXPECT_FALSE(OnUi([] { return StartEnabled(); }));
    // A reason longer than the status line is read whole on hover.
    EXPECT_EQ(StatusTip(), refused);
    // The refused path is an RDA firmware's: no Stop, as after any load of the family.
    EXPECT_FALSE(StopShown());
    // The log can be opened from now on; the note of the start waits for the first line.
    fs::remove(LogFile());
}

TEST(KestrowPortPick, ThePickedPortIsThePortStartWrites)
{
    LoadThroughDialog(g_dir / "fw" / "8955.lod");
    EXPECT_EQ(OnUi([] { return Status(); }), kDoNotRemove);
    EXPECT_FALSE(StopShown()) << "a flash of this family is not stopped half-way";
    ASSERT_THAT(ShownPort(), StartsWith("COM" + std::to_string(kFirstCom) + " "));

    PickPort("COM" + std::to_string(kSecondCom) + " ");
    // The pick holds: the list keeps showing it and the settings keep it.
    EXPECT_TRUE(WaitUntil([] {
        return ReadFile(g_dir / "MainConfig.ini").find("Com_Main=" + std::to_string(kSecondCom)) != std::string::npos;
    })) << ReadFile(g_dir / "MainConfig.ini");
    EXPECT_THAT(ShownPort(), StartsWith("COM" + std::to_string(kSecondCom) + " "));

    EXPECT_EQ(RunFromStart(), "PASS, FW upgrade success.");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_TRUE(g_modules[1].device->Ended());
    EXPECT_FALSE(g_modules[1].device->FlashCommands().empty());
    EXPECT_EQ(g_modules[0].sim->Attachments(), 0) << "the first module's port was opened";
    EXPECT_TRUE(g_modules[0].sim->Received().empty());
    EXPECT_TRUE(g_modules[0].device->FlashCommands().empty());
    EXPECT_THAT(ShownPort(), StartsWith("COM" + std::to_string(kSecondCom) + " "));

    // The run's result is kept in the log, after the note of the start that waited for it.
    const std::string log = ReadFile(LogFile());
    const std::size_t note = log.find(" <--> " + std::string(kNvNote) + "\r\n");
    EXPECT_NE(note, std::string::npos) << log;
    EXPECT_NE(log.find(" <--> PASS, FW upgrade success.\r\n", note), std::string::npos) << log;
}

TEST(KestrowPortPick, OnlyAMediaTekLoadOffersStop)
{
    LoadThroughDialog(g_dir / "fw" / "ABC_scatter.txt");
    EXPECT_TRUE(StopShown());
    LoadThroughDialog(g_dir / "fw" / "8955.lod");
    EXPECT_FALSE(StopShown());
    EXPECT_EQ(OnUi([] { return Status(); }), kDoNotRemove);
    // A refused RDA firmware after a MediaTek one: Stop goes all the same.
    LoadThroughDialog(g_dir / "fw" / "ABC_scatter.txt");
    EXPECT_TRUE(StopShown());
    LoadThroughDialog(Fifo(), [] { return Status().find(Fifo().string() + " is a FIFO") != std::string::npos; });
    EXPECT_FALSE(StopShown()) << OnUi([] { return Status(); });
}

// Without the updater the run stops at once: the status names the program and the reason while the box that
// says the same waits for the operator.
TEST(KestrowPortPick, AMissingUpdaterIsNamedWithItsReason)
{
    LoadThroughDialog(g_dir / "nb" / "module.fwpkg");
    EXPECT_FALSE(StopShown());
    const std::string updater = (g_dir / "NB-IoT" / "1" / "UEUpdaterCLI" / "UEUpdater.exe").string();
    const std::string expected = "Create process fail! " + updater + ": No such file or directory";
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_NE(test::WaitForModal(60s), nullptr) << OnUi([] { return Status(); });
    EXPECT_EQ(test::ModalMessage(), expected);
    EXPECT_EQ(OnUi([] { return Status(); }), expected);
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
    EXPECT_EQ(OnUi([] { return Status(); }), expected);
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed);
}

// A log that cannot be opened is told by the first line a run writes, once, with its path and the reason, and the
// run still ends.
TEST(KestrowPortPick, ALogThatCannotBeOpenedIsToldByTheFirstLogLine)
{
    LoadThroughDialog(g_dir / "fw" / "8955.lod");
    PickPort("COM" + std::to_string(kFirstCom) + " ");  // the module that has not been written yet
    fs::remove(LogFile());
    fs::create_directory(LogFile());
    ASSERT_EQ(test::ShownModal(), nullptr);
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_NE(test::WaitForModal(120s), nullptr) << OnUi([] { return Status(); });
    EXPECT_EQ(test::ModalMessage(), "ERROR, 打开LOG文件失败! " + LogFile().string() + ": Is a directory");
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
    EXPECT_EQ(OnUi([] { return Status(); }), "PASS, FW upgrade success.");
    EXPECT_TRUE(g_modules[0].device->Ended());
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    std::string dir = (fs::temp_directory_path() / "kestrow-port-pick-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::unsetenv("KESTROW_MTK_BINDING");  // the program's own MediaTek binding, beside it

    // Two modules, each on its own port.
    for (int i = 0; i < 2; ++i) {
        auto opened = corv::modemsim::ModemSim::Open();
        if (!opened)
            return 1;
        k::g_modules[i].sim = std::move(*opened);
        k::g_modules[i].device = corv::modemsim::RdaDevice::Install(*k::g_modules[i].sim, {});
        ::setenv(("CORV_PORT_COM" + std::to_string(k::kFirstCom + i)).c_str(),
                 k::g_modules[i].sim->SlavePath().c_str(), 1);
    }

    // The RDA firmware and the loader it runs from RAM, in the tool folder.
    fs::create_directories(k::g_dir / "fw");
    fs::create_directories(k::g_dir / "ramrun");
    std::ofstream(k::g_dir / "fw" / "8955.lod", std::ios::binary)
        << k::LodText({{0x08000000, 3000}, {0x08040000, 9}}, 1, "#$MODE=FLSH_SPI32M");
    std::ofstream(k::g_dir / "ramrun" / "flsh_spi32m_ramrun.lod", std::ios::binary)
        << k::LodText({{0x81C10000, 500}, {0x81C20000, 40}}, 11, "#ramrun");
    // A MediaTek scatter file with its image and the download agent.
    k::test_files::WriteRandomFile(k::g_dir / "fw" / "ABCR01A01W32_ROM.bin", 3000, 1);
    k::test_files::WriteRandomFile(k::g_dir / "MTK_AllInOne_DA.bin", 900, 3);
    std::ofstream(k::g_dir / "fw" / "ABC_scatter.txt")
        << "# scatter file of the ABC firmware\nsetting_version: 2\n- file: ABCR01A01W32_ROM.bin\n";
    std::ofstream(k::g_dir / "TYPE_1.txt") << "CALIBRAT\n";
    // An NB-IoT package; the tool folder has no updater.
    k::test_files::WriteRandomFile(k::g_dir / "nb" / "module.fwpkg", 2000, 4);

    std::ofstream(k::g_dir / "Params_Main.ini") << "[FLSH_SPI32M]\nramrun=flsh_spi32m_ramrun\n[ABC]\nNV_TYPE=1\n";
    if (::mkfifo(k::Fifo().c_str(), 0600) != 0)
        return 1;
    std::ofstream(k::g_dir / "MainConfig.ini")
        << "[Main]\nScat_Cfg_File_Path=" << k::Fifo().string() << "\nCom_Main=" << k::kFirstCom << "\nBR_Main=4\n";
    fs::create_directory(k::LogFile());
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::testing::NvNoteApp);
    for (k::Module& module : k::g_modules)
        module = {};
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
