// What the single-port page tells the operator when a run or a load fails, and how it shows it, as an operator
// on a line meets it: a QCN backup or restore with no QCN file named, a module pulled while it restarts into
// its RAM programmer or right after it came back (also through a link to its link), an NB-IoT run whose updater
// is missing (the elapsed seconds stand while its box waits), a refused firmware whose reason is longer than the
// status line, a load that runs out of memory, a Start on a port whose device has gone (RDA at once, Qualcomm
// after its wait for the module), the COM Port list's entries, the status bar's lock-key panes and the file list
// of a loaded package.
//
// MainConfig.ini names a Qualcomm DMSS package and no QCN file; the page's COM number leads to one link, which
// each test points at its module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/statusbr.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>

#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "kestrow/frontend/tests/single_page_steps.h"
#include "kestrow/frontend/tests/test_files.h"
#include "tools/modem-sim/dmss_module.h"
#include "tools/modem-sim/modem_sim.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using namespace single_page;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kCom = 245;
enum QualcommOperation { kDownload = 0, kBackup = 1, kRestore = 2 };
const wxColour kRed(0xFF, 0, 0);
// The RAM-run loader of the broken RDA firmware's flash mode: named in Params_Main.ini, not in the tool folder.
const char* const kMissingRamrun = "ramrun_loader_of_the_spi_flash_of_32_megabits_as_the_factory_names_it_rev2";

fs::path g_dir;
testing::Package g_package;

fs::path PortLink() { return g_dir / "port"; }

void PointPortAt(const fs::path& device)
{
    fs::remove(PortLink());
    fs::create_symlink(device, PortLink());
}

// The run or the load ended red.
std::string StatusRed(const std::string& status)
{
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed) << status;
    std::cout << "The status: " << status << std::endl;
    return status;
}

std::string PaneText(int pane)
{
    return OnUi([pane] { return Frame()->GetStatusBar()->GetStatusText(pane).utf8_string(); });
}

// The X keyboard map gives Scroll Lock a lock of its own only when a modifier is bound to its key; this binds
// Mod3 to it on the test's display, as "xmodmap -e 'add mod3 = Scroll_Lock'" would. Xlib is in the process with
// the toolkit.
bool BindScrollLockToMod3()
{
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using GetModifierMapping = void* (*)(void*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using InsertModifiermapEntry = void* (*)(void*, unsigned char, int);
    using SetModifierMapping = int (*)(void*, void*);
    using FreeModifiermap = int (*)(void*);
    using Sync = int (*)(void*, int);
    const auto open = reinterpret_cast<OpenDisplay>(::dlsym(RTLD_DEFAULT, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay>(::dlsym(RTLD_DEFAULT, "XCloseDisplay"));
    const auto get = reinterpret_cast<GetModifierMapping>(::dlsym(RTLD_DEFAULT, "XGetModifierMapping"));
    const auto keycode = reinterpret_cast<KeysymToKeycode>(::dlsym(RTLD_DEFAULT, "XKeysymToKeycode"));
    const auto insert = reinterpret_cast<InsertModifiermapEntry>(::dlsym(RTLD_DEFAULT, "XInsertModifiermapEntry"));
    const auto set = reinterpret_cast<SetModifierMapping>(::dlsym(RTLD_DEFAULT, "XSetModifierMapping"));
    const auto free = reinterpret_cast<FreeModifiermap>(::dlsym(RTLD_DEFAULT, "XFreeModifiermap"));
    const auto sync = reinterpret_cast<Sync>(::dlsym(RTLD_DEFAULT, "XSync"));
    if (!open || !close || !get || !keycode || !insert || !set || !free || !sync)
        return false;
    void* display = open(nullptr);
    if (!display)
        return false;
    constexpr unsigned long kScrollLockKeysym = 0xff14;
    constexpr int kMod3 = 5;
    void* map = insert(get(display), keycode(display, kScrollLockKeysym), kMod3);
    const bool done = map && set(display, map) == 0;  // MappingSuccess
    if (map)
        free(map);
    sync(display, 0);
    close(display);
    return done;
}

TEST(KestrowReasons, TheLockKeyPanesShowTheKeysState)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && StartEnabled(); }, 30s)) << OnUi([] { return Status(); });
    ASSERT_TRUE(test::MovePointerTo(OnUi([] { return test::ScreenCentre(Frame()); })));
    struct Lock {
        int pane;
        int key;
        const char* text;
    };
    ASSERT_TRUE(BindScrollLockToMod3());
    for (const Lock lock : {Lock{1, WXK_CAPITAL, "CAP"}, Lock{2, WXK_NUMLOCK, "NUM"}, Lock{3, WXK_SCROLL, "SCRL"}}) {
        EXPECT_EQ(PaneText(lock.pane), "") << lock.text << " is off";
        ASSERT_TRUE(Key(lock.key));
        EXPECT_TRUE(WaitUntil([&] { return PaneText(lock.pane) == lock.text; })) << PaneText(lock.pane);
        // The pane is wide enough for its text.
        EXPECT_TRUE(OnUi([&] {
            wxStatusBar* bar = Frame()->GetStatusBar();
            wxRect field;
            return bar->GetFieldRect(lock.pane, field) && field.width > bar->GetTextExtent(lock.text).x;
        }));
        ASSERT_TRUE(Key(lock.key));
        EXPECT_TRUE(WaitUntil([&] { return PaneText(lock.pane).empty(); })) << PaneText(lock.pane);
    }
}

// "Backup QCN" and "Restore QCN" with no QCN file named: the engine refuses the path, and the operator reads its
// refusal, not the first step's "Waiting......".
TEST(KestrowReasons, AQcnBackupOrRestoreWithoutAFileTellsTheEnginesRefusal)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && StartEnabled(); }, 30s)) << OnUi([] { return Status(); });
    auto module = modemsim::DmssModule::Open(PortLink().string(), {});
    ASSERT_TRUE(module) << module.error().text;

    ChooseOperation(kBackup);
    EXPECT_EQ(StatusRed(RunFromStart()), "ERROR, BACKUP_QCN, QCN file path is wrong!");
    ChooseOperation(kRestore);
    EXPECT_EQ(StatusRed(RunFromStart()), "ERROR, RESTORE_QCN, QCN file path is wrong!");
    EXPECT_TRUE((*module)->Device().Images().empty());
}

int Dots(const std::string& status)
{
    int dots = 0;
    for (std::size_t at = status.find(" ."); at != std::string::npos; at = status.find(" .", at + 2))
        ++dots;
    return dots;
}

// The module restarts into its RAM programmer and comes back on its port; then its cable is pulled while the
// engine waits for it to settle. The run ends with the port named as gone, not with the detection's time-out.
TEST(KestrowReasons, APullWhileTheModuleRestartsIsToldAsSuch)
{
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    auto module = modemsim::DmssModule::Open(PortLink().string(), options);
    ASSERT_TRUE(module) << module.error().text;
    ChooseOperation(kDownload);

    const unsigned before = OnUi([] { return Page()->RunsEnded(); });
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    // Into the boot loader, then into the RAM programmer: the second restart is complete, the module is back.
    ASSERT_TRUE((*module)->WaitReenumerations(2, 120s)) << OnUi([] { return Status(); });
    ASSERT_TRUE(WaitUntil([] { return Status().rfind("Detect .", 0) == 0; }, 60s)) << OnUi([] { return Status(); });
    // Two more steps of the engine's wait: it has looked at the port since the module came back.
    const int seen = Dots(OnUi([] { return Status(); }));
    ASSERT_LE(seen, 8) << "the wait is nearly over before the test could pull the cable";
    ASSERT_TRUE(WaitUntil([&] { return Dots(Status()) >= seen + 2 || Status().rfind("Detect", 0) != 0; }, 60s));
    ASSERT_EQ(OnUi([] { return Status().rfind("Detect .", 0); }), 0u) << OnUi([] { return Status(); });
    (*module)->HangUp();

    ASSERT_TRUE(WaitUntil([before] { return Page()->RunsEnded() > before; }, 60s));
    const std::string status = StatusRed(OnUi([] { return Status(); }));
    EXPECT_EQ(status, "FAIL, COM" + std::to_string(kCom) + " (" + PortLink().string() +
                          ") vanished after the module came back on it [2nd Open]");
    EXPECT_TRUE((*module)->Device().Images().empty());
}

// The module restarts into its RAM programmer while the engine waits for it, and its cable is pulled as soon as
// it is back, before the engine's next look at the port: the run ends with the port named as gone all the same.
TEST(KestrowReasons, APullRightAfterTheModuleCameBackIsToldAsSuch)
{
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    options.offBus = 2s;  // off the bus long enough for the engine to begin its wait first
    auto module = modemsim::DmssModule::Open(PortLink().string(), options);
    ASSERT_TRUE(module) << module.error().text;
    ChooseOperation(kDownload);

    const unsigned before = OnUi([] { return Page()->RunsEnded(); });
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_TRUE(WaitUntil([] { return Status().rfind("Detect .", 0) == 0; }, 120s)) << OnUi([] { return Status(); });
    ASSERT_LT((*module)->Reenumerations(), 2) << "the module was back before the engine began to wait for it";
    ASSERT_TRUE((*module)->WaitReenumerations(2, 60s)) << OnUi([] { return Status(); });
    (*module)->HangUp();

    ASSERT_TRUE(WaitUntil([before] { return Page()->RunsEnded() > before; }, 60s));
    EXPECT_EQ(StatusRed(OnUi([] { return Status(); })),
              "FAIL, COM" + std::to_string(kCom) + " (" + PortLink().string() +
                  ") vanished after the module came back on it [2nd Open]");
    EXPECT_TRUE((*module)->Device().Images().empty());
}

// The module's port as a tester's bench names it: the page's port is a link to the name the module's link
// has (as a stable name leads to the one the system gives the device), and a module that restarts re-creates
// only its own link. Its cable is pulled moments after it came back from a restart, before or after the
// engine's next look at the port; the run ends at once with the port named as gone, not with the detection's
// time-out, whichever restart it was.
TEST(KestrowReasons, APullJustAfterARestartIsToldAsSuchThroughALinkedName)
{
    struct Case {
        const char* stage;
        int restart;  // 1 into the boot loader, 2 into the RAM programmer
        std::chrono::milliseconds pullAfter;
        const char* step;
    } const cases[] = {
        {"boot loader", 1, 0ms, " [Diag Open]"},         {"boot loader", 1, 100ms, " [Diag Open]"},
        {"boot loader", 1, 500ms, " [Diag Open]"},       {"RAM programmer", 2, 0ms, " [2nd Open]"},
        {"RAM programmer", 2, 100ms, " [2nd Open]"},     {"RAM programmer", 2, 500ms, " [2nd Open]"},
    };
    ChooseOperation(kDownload);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + ", pulled " + std::to_string(c.pullAfter.count()) + " ms after");
        const fs::path links = g_dir / ("bench-" + std::to_string(++row));
        fs::create_directories(links);
        modemsim::DmssModuleOptions options;
        options.device.dmssBlockSize = 4096;
        options.pullAfterReturnOf = c.restart;
        options.pullAfterReturnBy = c.pullAfter;
        auto module = modemsim::DmssModule::Open((links / "dmss").string(), options);
        ASSERT_TRUE(module) << module.error().text;
        PointPortAt(links / "dmss");

        const unsigned before = OnUi([] { return Page()->RunsEnded(); });
        Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
        ASSERT_TRUE((*module)->WaitPulled(120s)) << OnUi([] { return Status(); });
        ASSERT_EQ((*module)->Reenumerations(), c.restart);
        ASSERT_TRUE(WaitUntil([before] { return Page()->RunsEnded() > before; }, 60s));
        EXPECT_EQ(StatusRed(OnUi([] { return Status(); })),
                  "FAIL, COM" + std::to_string(kCom) + " (" + PortLink().string() +
                      ") vanished after the module came back on it" + c.step);
        EXPECT_TRUE((*module)->Device().Images().empty());
        ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    }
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
// centred on the window, and keys go where the pointer is. Returns once `loaded` holds.
void LoadThroughDialog(const fs::path& file, const std::function<bool()>& loaded)
{
    ASSERT_TRUE(WaitUntil([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }, 20s));
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_LOAD_FW)); });
    ASSERT_NE(test::WaitForModal(), nullptr) << "no file dialog";
    ASSERT_TRUE(test::MovePointerTo(OnUi([] { return test::ScreenCentre(Frame()); })));
    ASSERT_TRUE(test::Type(file.string()));
    ASSERT_TRUE(Key(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return test::ShownModal() == nullptr; })) << "the file dialog stayed open";
    ASSERT_TRUE(WaitUntil(loaded)) << file << ": " << OnUi([] { return Status(); });
}

// The file list names the file: the page has loaded it.
std::function<bool()> Lists(const fs::path& file)
{
    return [file] {
        const auto rows = ListedFiles();
        return std::find(rows.begin(), rows.end(), file.string()) != rows.end();
    };
}

bool StopShown() { return OnUi([] { return Control<wxButton>(IDC_BTN_STOP)->IsShown(); }); }

// The width of a combo box's list while it is dropped down, from the toolkit's popup (looked up at run time: the
// tests are built without GTK's headers); 0 when it cannot be had. UI thread.
int DropDownWidth(wxComboBox* box)
{
    using PopupAccessible = void* (*)(void*);
    using AccessibleWidget = void* (*)(void*);
    using AllocatedWidth = int (*)(void*);
    static const auto accessible =
        reinterpret_cast<PopupAccessible>(::dlsym(RTLD_DEFAULT, "gtk_combo_box_get_popup_accessible"));
    static const auto widget = reinterpret_cast<AccessibleWidget>(::dlsym(RTLD_DEFAULT, "gtk_accessible_get_widget"));
    static const auto width = reinterpret_cast<AllocatedWidth>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    void* popup = accessible && widget && box->GetHandle() ? accessible(box->GetHandle()) : nullptr;
    void* shown = popup ? widget(popup) : nullptr;
    return shown && width ? width(shown) : 0;
}

// A refused RDA firmware: Stop goes as after a good load of the family (after a MediaTek load showed it), and its
// long reason is red and read whole on hover. The port list keeps its width and shows its long entry whole on
// hover and dropped down, and the window still fits the screen.
TEST(KestrowReasons, ARefusedLoadHidesStopAndItsReasonIsReadWhole)
{
    auto sim = modemsim::ModemSim::Open();
    ASSERT_TRUE(sim) << sim.error().text;
    PointPortAt((*sim)->SlavePath());
    auto refused = [] { return Status().find(kMissingRamrun) != std::string::npos; };
    LoadThroughDialog(g_dir / "mtk" / "ABC_scatter.txt", Lists(g_dir / "mtk" / "ABC_scatter.txt"));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
    EXPECT_TRUE(StopShown());

    LoadThroughDialog(g_dir / "rda" / "8955.lod", refused);
    const std::string status = StatusRed(OnUi([] { return Status(); }));
    EXPECT_THAT(status, HasSubstr(kMissingRamrun));
    EXPECT_FALSE(StartEnabled());
    EXPECT_FALSE(StopShown()) << "a flash of this family is not stopped half-way";
    // Longer than the line: read whole on hover.
    EXPECT_EQ(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetToolTipText().utf8_string(); }), status);

    const std::string port = OnUi([] { return Control<wxComboBox>(IDC_COMBO_COM)->GetStringSelection().utf8_string(); });
    EXPECT_THAT(port, StartsWith("COM" + std::to_string(kCom) + " (" + PortLink().string() + ")"));
    // The entry is read whole on hover, and in the list dropped down, which is as wide as it.
    EXPECT_EQ(OnUi([] { return Control<wxComboBox>(IDC_COMBO_COM)->GetToolTipText().utf8_string(); }), port);
    auto portList = [] { return Control<wxComboBox>(IDC_COMBO_COM); };
    Click([&] { return static_cast<wxWindow*>(portList()); },
          OnUi([&] { return wxPoint(portList()->GetClientSize().x - 8, portList()->GetClientSize().y / 2); }));
    ASSERT_TRUE(WaitUntil([&] { return test::DropDownShown(portList()); })) << "the list did not drop down";
    EXPECT_TRUE(WaitUntil([&] { return DropDownWidth(portList()) > portList()->GetTextExtent(port).x; }))
        << "the list dropped down is " << OnUi([&] { return DropDownWidth(portList()); }) << " px wide for " << port;
    ASSERT_TRUE(Key(WXK_ESCAPE));
    ASSERT_TRUE(WaitUntil([&] { return !test::DropDownShown(portList()); }));
    EXPECT_TRUE(OnUi([] {
        const wxRect area = wxDisplay(0u).GetClientArea();
        return area.Contains(Frame()->GetScreenRect());
    })) << "the window is larger than the screen";
    test::SaveScreenshot(Frame(), test::TestOutputDir() / "kestrow_reasons_refused_load.png");

    // Each file chosen was saved with the settings; with no module models listed, the Module Type entry stays
    // the one the settings had (0, none stored).
    std::ifstream saved(g_dir / "MainConfig.ini");
    const std::string settings((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_THAT(settings, HasSubstr("Scat_Cfg_File_Path=" + (g_dir / "rda" / "8955.lod").string()));
    EXPECT_THAT(settings, HasSubstr("ORBEXU_Name=0")) << settings;
    EXPECT_THAT(settings, ::testing::Not(HasSubstr("ORBEXU_Name=-"))) << settings;
}

// An application list (a MediaTek firmware that names its images) while Params_Main.ini lists no module models:
// the refusal names the empty platform and then what is missing, the MODEL key of [ORBEXU].
TEST(KestrowReasons, AnApplicationListWithoutModuleModelsSaysWhatIsMissing)
{
    auto refused = [] { return Status().find("Prepare_Download_Source") != std::string::npos; };
    LoadThroughDialog(g_dir / "mtk" / "apps.txt", refused);
    const std::string status = StatusRed(OnUi([] { return Status(); }));
    EXPECT_EQ(status, "FAIL, Prepare_Download_Source, Platform  is not a folder name! The Module Type list is empty: "
                      "[ORBEXU] MODEL is not set in " + (g_dir / "Params_Main.ini").string());
    EXPECT_FALSE(StartEnabled());
    EXPECT_TRUE(OnUi([] { return Control<wxWindow>(IDC_COMBO_MODULE_TYPE)->IsShown(); }));
}

// A DMSS package with an EFS image, loaded through the dialog, lists one file more than the list shows at once:
// the list stays at its first row, the emergency programmer ("ENPRG6695"), which the operator sees without
// scrolling; the file added last is the selected and focused row.
TEST(KestrowReasons, ALoadedPackageIsListedFromItsFirstRow)
{
    const testing::Package withEfs = testing::MakePackage(g_dir / "qc-efs", 0, 2000, true);
    ASSERT_FALSE(withEfs.emergencyRam.empty());
    LoadThroughDialog(withEfs.File("amss.mbn"), Lists(withEfs.File("amss.mbn")));
    struct View {
        int rows, perPage, top, selected;
        std::string firstName;
        int lastState;
    };
    const View view = OnUi([] {
        wxListCtrl* list = Control<wxListCtrl>(IDC_LIST_FILES);
        const int rows = list->GetItemCount();
        return View{rows, list->GetCountPerPage(), static_cast<int>(list->GetTopItem()), list->GetSelectedItemCount(),
                    list->GetItemText(0).utf8_string(),
                    rows > 0 ? list->GetItemState(rows - 1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED) : 0};
    });
    ASSERT_EQ(view.rows, 8) << "both programmers, the partition table, four images and the EFS image";
    ASSERT_LT(view.perPage, view.rows) << "the list shows the whole package at once";
    EXPECT_EQ(view.firstName, "ENPRG6695");
    EXPECT_EQ(view.top, 0) << "the list is scrolled down";
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(view.lastState, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// The address space the process may take, held to what it has now and a little more while it lives; the
// limit it had comes back when it goes.
class AddressSpaceHold {
public:
    explicit AddressSpaceHold(std::uint64_t moreBytes)
    {
        std::ifstream status("/proc/self/status");
        std::uint64_t usedKb = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                usedKb = std::stoull(line.substr(7));
        m_held = usedKb > 0 && ::getrlimit(RLIMIT_AS, &m_before) == 0;
        const rlimit limit{(usedKb << 10) + moreBytes, m_before.rlim_max};
        m_held = m_held && ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceHold() { Release(); }
    AddressSpaceHold(const AddressSpaceHold&) = delete;
    AddressSpaceHold& operator=(const AddressSpaceHold&) = delete;
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_held)
            (void)::setrlimit(RLIMIT_AS, &m_before);
        m_held = false;
    }

private:
    rlimit m_before{};
    bool m_held = false;
};

// A Qualcomm package whose programmer is far larger than the memory the program may still take: its load ends
// with the allocation's error, which the page tells as a refused file: the file named with the reason, red,
// no rows of the files scanned before it, Stop gone as after any load of the family (a MediaTek load showed
// it), Start off and the page usable.
TEST(KestrowReasons, ALoadThatRunsOutOfMemoryFailsLikeARefusedFile)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends the program where an allocation fails, it throws nothing";
#endif
    const testing::Package big = testing::MakePackage(g_dir / "qc-big", 0, 2000, false);
    ASSERT_FALSE(big.emergencyRam.empty());
    // 60 MB without data of their own: the disk holds nothing.
    fs::resize_file(big.File("ENPRG6695.hex"), std::uintmax_t{60} << 20);
    LoadThroughDialog(g_dir / "mtk" / "ABC_scatter.txt", Lists(g_dir / "mtk" / "ABC_scatter.txt"));
    ChooseOperation(0);  // the operation the Qualcomm load keeps: a download, which checks the programmer
    ASSERT_TRUE(StopShown());
    ASSERT_FALSE(ListedFiles().empty());

    ASSERT_TRUE(WaitUntil([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }, 20s));
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_LOAD_FW)); });
    ASSERT_NE(test::WaitForModal(), nullptr) << "no file dialog";
    ASSERT_TRUE(test::MovePointerTo(OnUi([] { return test::ScreenCentre(Frame()); })));
    ASSERT_TRUE(test::Type(big.File("amss.mbn").string()));
    {
        AddressSpaceHold hold(std::uint64_t{48} << 20);
        ASSERT_TRUE(hold.Held());
        ASSERT_TRUE(Key(WXK_RETURN));
        // The error's box comes once the load has failed.
        ASSERT_TRUE(WaitUntil([] { return test::ShownModal() != nullptr && Status().rfind("ERROR, ", 0) == 0; }, 60s))
            << OnUi([] { return Status(); });
    }
    EXPECT_NE(test::AnswerMessageBoxByKey(WXK_RETURN).find("std::bad_alloc"), std::string::npos);
    EXPECT_EQ(StatusRed(OnUi([] { return Status(); })),
              "ERROR, " + big.File("amss.mbn").string() + " could not be loaded: there is not enough memory "
              "(std::bad_alloc)");
    EXPECT_TRUE(ListedFiles().empty());
    EXPECT_FALSE(StopShown());
    EXPECT_FALSE(StartEnabled());
    EXPECT_TRUE(WaitUntil([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }));
}

int Seconds(const std::string& elapsed) { return std::atoi(elapsed.c_str()); }
std::string Elapsed() { return OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_TIME)->GetValue().utf8_string(); }); }

// Without its updater an NB-IoT run stops at once and says so in a box. While the box waits, the elapsed seconds
// stand; the run's time does not count it.
TEST(KestrowReasons, TheElapsedSecondsStandWhileAFailureBoxWaits)
{
    auto sim = modemsim::ModemSim::Open();
    ASSERT_TRUE(sim) << sim.error().text;
    PointPortAt((*sim)->SlavePath());
    LoadThroughDialog(g_dir / "nb" / "module.fwpkg", Lists(g_dir / "nb" / "module.fwpkg"));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
    EXPECT_FALSE(StopShown());

    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_NE(test::WaitForModal(60s), nullptr) << OnUi([] { return Status(); });
    EXPECT_THAT(test::ModalMessage(), StartsWith("Create process fail! "));
    const std::string held = Elapsed();
    ASSERT_THAT(held, ::testing::EndsWith(" s"));
    EXPECT_TRUE(test::HoldsThroughout([&] { return Elapsed() == held; }, 2500ms)) << Elapsed();
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
    StatusRed(OnUi([] { return Status(); }));
    EXPECT_LE(Seconds(Elapsed()), Seconds(held) + 1) << "the run's time counts the box's wait";
}

// The operator opens the port list with a click on its arrow, steps the highlight to the entry whose text starts
// with `com` with the arrow keys and takes it with Return.
void PickPort(const std::string& com)
{
    auto portList = [] { return Control<wxComboBox>(IDC_COMBO_COM); };
    const auto [from, to] = OnUi([&] {
        int current = portList()->GetSelection(), target = -1;
        for (unsigned i = 0; i < portList()->GetCount(); ++i)
            if (portList()->GetString(i).utf8_string().rfind(com, 0) == 0)
                target = static_cast<int>(i);
        return std::pair{current, target};
    });
    ASSERT_GE(to, 0) << "no entry " << com;
    ASSERT_GE(from, 0);
    Click([&] { return static_cast<wxWindow*>(portList()); },
          OnUi([&] { return wxPoint(portList()->GetClientSize().x - 8, portList()->GetClientSize().y / 2); }));
    ASSERT_TRUE(WaitUntil([&] { return test::DropDownShown(portList()); })) << "the list did not drop down";
    for (int i = from; i != to; i += to > from ? 1 : -1)
        Key(to > from ? WXK_DOWN : WXK_UP);
    Key(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return !test::DropDownShown(portList()); }));
    ASSERT_TRUE(WaitUntil([&] { return portList()->GetStringSelection().utf8_string().rfind(com, 0) == 0; }));
}

// The module's device goes while its port's name stays (a link to a device node that is no longer there):
// Start tells which port it is, where it leads and that its device is gone.
TEST(KestrowReasons, AStartOnAPortWhoseDeviceHasGoneNamesThePortAndWhy)
{
    auto sim = modemsim::ModemSim::Open();
    ASSERT_TRUE(sim) << sim.error().text;
    PointPortAt((*sim)->SlavePath());
    LoadThroughDialog(g_dir / "rda" / "8955-16m.lod", Lists(g_dir / "rda" / "8955-16m.lod"));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
    ASSERT_NO_FATAL_FAILURE(PickPort("COM" + std::to_string(kCom) + " "));
    const fs::path unplugged = g_dir / "ttyUSB-unplugged";
    PointPortAt(unplugged);

    EXPECT_EQ(StatusRed(RunFromStart()), "FAIL, Confirm com port " + std::to_string(kCom) + " fail! COM" +
                                             std::to_string(kCom) + " (" + PortLink().string() +
                                             ") is gone: it leads to " + unplugged.string() + ", which is not there");
}

// A Qualcomm Start on a port with no serial device behind it waits the detection's 25 s for the module to come,
// then tells the time-out and what it last saw of the port: a name that leads to a device that has gone, or a
// file that is no serial device.
TEST(KestrowReasons, AQualcommStartOnAPortWithoutItsDeviceTellsWhatItLastSaw)
{
    const fs::path notes = g_dir / "notes.txt";
    std::ofstream(notes) << "the bench's notes, where the port's name once led\n";
    const std::string com = "COM" + std::to_string(kCom) + " (" + PortLink().string() + ")";
    struct Case {
        const char* name;
        fs::path target;
        std::string seen;
    } const cases[] = {
        {"a device that has gone", g_dir / "ttyUSB-gone",
         com + " is gone: it leads to " + (g_dir / "ttyUSB-gone").string() + ", which is not there"},
        {"a plain file", notes, com + " is not a serial device"},
    };
    LoadThroughDialog(g_dir / "mtk" / "ABC_scatter.txt", Lists(g_dir / "mtk" / "ABC_scatter.txt"));
    LoadThroughDialog(g_package.File("amss.mbn"), Lists(g_package.File("amss.mbn")));
    ChooseOperation(kDownload);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointPortAt(c.target);
        EXPECT_EQ(StatusRed(RunFromStart()),
                  "FAIL, Confirm dynamic com port " + std::to_string(kCom) + " timeout! " + c.seen);
    }
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    namespace fx = corv::kestrow::testing;
    std::string dir = (fs::temp_directory_path() / "kestrow-reasons-app-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::unsetenv("KESTROW_MTK_BINDING");  // the program's own MediaTek binding, beside it

    // The Qualcomm DMSS package.
    k::g_package = fx::MakePackage(k::g_dir / "qc", 0, 200000, false);
    if (k::g_package.emergencyRam.empty())
        return 1;
    // A MediaTek scatter file with its image, the download agent and the NV name patterns.
    k::test_files::WriteRandomFile(k::g_dir / "mtk" / "ABCR01A01W32_ROM.bin", 3000, 1);
    k::test_files::WriteRandomFile(k::g_dir / "MTK_AllInOne_DA.bin", 900, 3);
    std::ofstream(k::g_dir / "mtk" / "ABC_scatter.txt")
        << "# scatter file of the ABC firmware\nsetting_version: 2\n- file: ABCR01A01W32_ROM.bin\n";
    std::ofstream(k::g_dir / "TYPE_1.txt") << "CALIBRAT\n";
    // An application list naming that image.
    std::ofstream(k::g_dir / "mtk" / "apps.txt") << "ABCR01A01W32_ROM.bin\n";
    // An RDA firmware whose flash mode names a RAM-run loader the tool folder does not hold.
    fs::create_directories(k::g_dir / "rda");
    std::ofstream(k::g_dir / "rda" / "8955.lod", std::ios::binary)
        << "#Built by the chip maker's linker\n#$MODE=FLSH_SPI32M\n@08000000\n0123abcd\n#checksum=1\n";
    // An RDA firmware whose flash mode's RAM-run loader the tool folder holds.
    fs::create_directories(k::g_dir / "ramrun");
    std::ofstream(k::g_dir / "rda" / "8955-16m.lod", std::ios::binary)
        << "#Built by the chip maker's linker\n#$MODE=FLSH_SPI16M\n@08000000\n0123abcd\n4567ef01\n#checksum=1\n";
    std::ofstream(k::g_dir / "ramrun" / "flsh_spi16m_ramrun.lod", std::ios::binary)
        << "#ramrun\r\n@81c10000\r\n89abcdef\r\n#checksum=1\r\n";
    // An NB-IoT package; the tool folder has no updater.
    k::test_files::WriteRandomFile(k::g_dir / "nb" / "module.fwpkg", 2000, 4);

    std::ofstream(k::g_dir / "Params_Main.ini")
        << "[FLSH_SPI32M]\nramrun=" << k::kMissingRamrun << "\n[FLSH_SPI16M]\nramrun=flsh_spi16m_ramrun\n[ABC]\nNV_TYPE=1\nOP_TYPE=1\n";
    std::ofstream(k::g_dir / "MainConfig.ini")
        << "[Main]\nScat_Cfg_File_Path=" << k::g_package.File("amss.mbn").string() << "\nCom_Main=" << k::kCom
        << "\nQCN_Temp_File_Path=\n";
    ::setenv(("CORV_PORT_COM" + std::to_string(k::kCom)).c_str(), k::PortLink().c_str(), 1);
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::single_page::TestedKestrowApp);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
