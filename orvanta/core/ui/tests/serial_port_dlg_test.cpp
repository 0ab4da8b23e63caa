// The serial-port parameter dialog: its lists from stored values, and the dialog under a virtual display
// driven by keys and clicks, closed by its own buttons and Esc.
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/core/ui/window_show_guard.h"

#include "orvanta/controls/ui/flat_combo_box.h"
#include "platform/profile.h"
#include "platform/wx/ui_thread.h"

#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace corv {
namespace {

using namespace std::chrono_literals;

// Exercises the serial-port settings at three levels: the list builders as plain functions, the
// modal dialog, and the panel inside a frame; a last test covers the show guard from a worker
// thread. For the dialog, Open starts ShowModal through RunOnUi and returns while it is still
// running; the test then reads the combo boxes through CallOnUi and sends keys and clicks with the
// simulator. Closing the dialog fills result and chosen and then sets closed, so a test calls
// WaitClosed before it looks at them. What was stored is checked in a commport.ini below a
// temporary directory.
TEST(SerialPortLists, StoredValuesSelectTheirItems)
{
    struct Baud {
        int stored;
        int items;
        std::string selected;
    };
    // A stored rate already in the list leaves its 13 items alone, while 14400 makes them 14. A
    // stored 0 adds nothing and selects nothing.
    for (const Baud& b : {Baud{2900000, 13, "2900000"}, Baud{115200, 13, "115200"},
                          Baud{14400, 14, "14400"},  // kept: added in its place and selected
                          Baud{0, 13, ""}}) {
        SCOPED_TRACE(b.stored);
        const ChoiceList list = BaudRateList(b.stored);
        EXPECT_EQ(static_cast<int>(list.items.size()), b.items);
        // With nothing selected the index is negative, so it is tested before it is used to reach
        // into items.
        EXPECT_EQ(list.selection >= 0 ? list.items[static_cast<std::size_t>(list.selection)] : "", b.selected);
        // The order is by number, not by text: as strings "115200" would come before "14400".
        EXPECT_TRUE(std::is_sorted(list.items.begin(), list.items.end(),
                                   [](const std::string& x, const std::string& y) { return std::stoi(x) < std::stoi(y); }));
        // Reading the list gives back the value it was built from, also for 0, where no item is
        // selected and the answer must still be 0.
        EXPECT_EQ(NumberShown(list), b.stored);
    }
    EXPECT_EQ(NumberShown(DataBitsList(7)), 7);
    EXPECT_EQ(NumberShown(DataBitsList(9)), 9);
    // Values outside the list are treated differently: 3 stop bits fall back to the first entry,
    // while an unknown flow control of 7 leaves nothing selected. A parity value is its own index,
    // so 3 is the item "CRC".
    EXPECT_EQ(StopBitsList(2).selection, 1);
    EXPECT_EQ(StopBitsList(3).selection, 0);
    EXPECT_EQ(ParityList(3).items[3], "CRC");
    EXPECT_EQ(FlowControlList(7).selection, -1);

    // The number is read from the digits right after COM, and text following it is ignored. A name
    // that does not begin that way gives -1, even "/dev/ttyS0" with its digit at the end.
    const std::pair<const char*, int> names[] = {{"COM12", 12},  {"COM12 (/dev/ttyUSB0)", 12}, {"COM3 (x)", 3},
                                                 {"/dev/ttyS0", -1}, {"COM", -1},               {"COMx", -1}};
    for (const auto& [name, number] : names)
        EXPECT_EQ(PortNumberFromName(name), number) << name;
    // The selection is found by port number: 12 is the third name, so index 2. A number that none
    // of the names carries gives -1.
    EXPECT_EQ(PortList({"COM1 (a)", "COM2 (b)", "COM12 (c)"}, 12).selection, 2);
    EXPECT_EQ(PortList({"COM1 (a)", "COM2 (b)"}, 7).selection, -1);
}

// Each test gets its own directory, and dialog points to an object on the stack of the closure in
// Open, so it may be used only between Open and the closing of the dialog.
class SerialPortDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep runs at the same time, and tests of one run, out
        // of each other's files.
        dir = std::filesystem::temp_directory_path() / ("serial_dlg_" + std::to_string(::getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // A failed assertion can end a test while ShowModal still runs, and the closure from Open
        // writes to this fixture. The dialog is therefore dealt with before the directory and the
        // fixture go.
        test::CloseOwnModalLeftOpen(dialog != nullptr, closed);
        std::filesystem::remove_all(dir);
    }
    void Open(CommPortSettings values, int portList, std::vector<std::string> ports)
    {
        // The arguments are captured by copy because the closure, and the port callback inside it,
        // go on running after Open has returned.
        ASSERT_TRUE(RunOnUi([this, values, portList, ports] {
            CSerialPortDlg dlg(
                nullptr, dir,
                [this](const std::string& text) {
                    std::lock_guard lock(m_lock);
                    messages.push_back(text);
                },
                [ports] { return ports; });
            dlg.SetValues(values);
            dlg.m_bPortList = portList;
            dialog = &dlg;
            result = dlg.ShowModal();
            // Read while dlg still exists; it is destroyed when the closure ends.
            chosen = dlg.Values();
            dialog = nullptr;
            // Set last: chosen is a plain struct, and this atomic store is what tells the test
            // that chosen and result are complete.
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([this] { return dialog; }));
    }
    // Gives the text of the selected item, or an empty string when nothing is selected, so an
    // expected "" means no choice.
    std::string Shown(int id)
    {
        return *CallOnUi([&] {
            const int at = dialog->Combo(id)->GetSelection();
            return at == wxNOT_FOUND ? std::string() : dialog->Combo(id)->GetString(at).utf8_string();
        });
    }
    void Click(int id)
    {
        // The middle is worked out from the control's present place on the screen: a control of 80
        // by 24 at (100, 50) is pressed at (140, 62).
        const wxPoint at = *CallOnUi([&] {
            const wxRect r = dialog->FindWindow(id)->GetScreenRect();
            return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        });
        CallOnUi([&] { return sim.MouseMove(at); });
        CallOnUi([&] { return sim.MouseDown(); });
        CallOnUi([&] { return sim.MouseUp(); });
    }
    // A read-only combo box steps through its items with the arrow keys while it has the focus.
    void Keys(int id, std::initializer_list<int> keys)
    {
        CallOnUi([&] { dialog->Combo(id)->SetFocus(); });
        // The focus may sit on the combo box or on a child window of it, and both count. Keys sent
        // before it has arrived could go to another control.
        ASSERT_TRUE(test::WaitUntil([&] { return dialog->Combo(id)->HasFocus() ||
                                     (wxWindow::FindFocus() && wxWindow::FindFocus()->GetParent() == dialog->Combo(id)); }));
        for (int key : keys)
            CallOnUi([&] { return sim.Char(key); });
    }
    void WaitClosed() { ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); })); }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_lock);
        return messages;
    }
    std::filesystem::path Ini() const { return dir / "commport.ini"; }
    // A missing key reads as "(none)", which sets it apart from a key stored with an empty value.
    std::string Stored(const char* key) { return ReadProfileString(Ini(), "commport", key, "(none)"); }

    std::filesystem::path dir;
    wxUIActionSimulator& sim = test::Simulator();
    CSerialPortDlg* dialog = nullptr;
    std::atomic<bool> closed{false};
    // Starts at a value that is neither wxID_OK nor wxID_CANCEL, so a dialog that never returned
    // is not taken for one that did.
    std::atomic<int> result{-2};
    CommPortSettings chosen;
    std::mutex m_lock;
    std::vector<std::string> messages;
};

// The port numbers 3, 5 and 12 differ from their indexes 0, 1 and 2, so mixing up the two shows in
// the expectations.
const std::vector<std::string> kPorts = {"COM3 (/dev/ttyS2)", "COM5 (/dev/ttyUSB0)", "COM12 (/dev/ttyUSB1)"};

TEST_F(SerialPortDialog, StoredValuesShowAndOkWritesThemBackAsShown)
{
    // In order: port, baud rate, data bits, stop bits, parity, flow control. The last two show as
    // words but are stored as numbers: parity 2 shows "Even" and is written as "2" under
    // verifymode.
    CommPortSettings stored{12, 14400, 7, 2, 2, 1};
    Open(stored, 1, kPorts);
    EXPECT_EQ(Shown(CSerialPortDlg::IDC_PORT), "COM12 (/dev/ttyUSB1)");
    EXPECT_EQ(Shown(CSerialPortDlg::IDC_BAUD), "14400");
    EXPECT_EQ(Shown(CSerialPortDlg::IDC_DATABITS), "7");
    EXPECT_EQ(Shown(CSerialPortDlg::IDC_STOPBITS), "2");
    EXPECT_EQ(Shown(CSerialPortDlg::IDC_PARITY), "Even");
    EXPECT_EQ(Shown(CSerialPortDlg::IDC_FLOWCTRL), "HW Ctrl");
    Click(wxID_OK);
    WaitClosed();
    EXPECT_EQ(result.load(), wxID_OK);
    EXPECT_EQ(chosen, stored);
    EXPECT_EQ(Stored("port"), "12");
    EXPECT_EQ(Stored("bautrate"), "14400");
    EXPECT_EQ(Stored("databits"), "7");
    EXPECT_EQ(Stored("stopbits"), "2");
    EXPECT_EQ(Stored("verifymode"), "2");
    EXPECT_EQ(Stored("flowctrl"), "1");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SerialPortDialog, ThePortChosenWithTheKeysIsStoredByItsNumber)
{
    Open(CommPortSettings{-1, 115200, 8, 1, 0, 0}, 1, kPorts);
    EXPECT_EQ(Shown(CSerialPortDlg::IDC_PORT), "");
    // Home gives a known start at index 0, whatever was selected before; two steps down then reach
    // index 2, COM12.
    Keys(CSerialPortDlg::IDC_PORT, {WXK_HOME, WXK_DOWN, WXK_DOWN});
    ASSERT_TRUE(test::WaitUntil([this] { return dialog->Combo(CSerialPortDlg::IDC_PORT)->GetSelection() == 2; }));
    Keys(CSerialPortDlg::IDC_BAUD, {WXK_DOWN});
    ASSERT_TRUE(test::WaitUntil([this] { return dialog->Combo(CSerialPortDlg::IDC_BAUD)->GetSelection() == 6; }));  // 230400
    Click(wxID_OK);
    WaitClosed();
    EXPECT_EQ(chosen.port, 12);  // the number after COM, not the list index
    EXPECT_EQ(Stored("port"), "12");
    EXPECT_EQ(Stored("bautrate"), "230400");
}

TEST_F(SerialPortDialog, NoPortRefusesToStoreAndTheListOffModeStoresNothing)
{
    // Port 4 is stored but the list is empty, so OK finds no port. The dialog still closes with
    // wxID_OK; the refusal shows in port -1, the message and the absent file.
    Open(CommPortSettings{4, 9600, 8, 1, 0, 0}, 1, {});
    Click(wxID_OK);
    WaitClosed();
    EXPECT_EQ(result.load(), wxID_OK);
    EXPECT_EQ(chosen.port, -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{CSerialPortDlg::kInvalidPortText});
    EXPECT_FALSE(std::filesystem::exists(Ini()));

    // Without this reset the second WaitClosed would return at once on the first dialog's flag.
    closed = false;
    // With the list off the port box is disabled and port 4 comes back unchanged, though kPorts
    // has no COM4. The changed flow control reaches the caller but no file.
    Open(CommPortSettings{4, 9600, 8, 1, 0, 0}, 0, kPorts);
    EXPECT_FALSE(*CallOnUi([this] { return dialog->Combo(CSerialPortDlg::IDC_PORT)->IsEnabled(); }));
    Keys(CSerialPortDlg::IDC_FLOWCTRL, {WXK_END});
    ASSERT_TRUE(test::WaitUntil([this] { return dialog->Combo(CSerialPortDlg::IDC_FLOWCTRL)->GetSelection() == 2; }));
    Click(wxID_OK);
    WaitClosed();
    EXPECT_EQ(chosen.port, 4);
    EXPECT_EQ(chosen.flowctrl, 2);
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(SerialPortDialog, EscAndCancelKeepTheCallersValues)
{
    for (const bool esc : {true, false}) {
        closed = false;
        result = -2;
        Open(CommPortSettings{3, 9600, 8, 1, 0, 0}, 1, kPorts);
        // Changes a value first, so that a write on the way out would have something to store.
        Keys(CSerialPortDlg::IDC_BAUD, {WXK_END});
        if (esc)
            CallOnUi([&] { return sim.Char(WXK_ESCAPE); });
        else
            Click(wxID_CANCEL);
        WaitClosed();
        EXPECT_EQ(result.load(), wxID_CANCEL);
        EXPECT_FALSE(std::filesystem::exists(Ini()));
    }
}

// The second form of the settings, a panel no window of the program places: shown here in a frame of its own.
// Its baud rates include 28800; Apply without a port says so and writes nothing; with a port chosen by the keys
// it writes the six values to commport.ini.
TEST(SerialPortPanel, ApplyWritesTheChosenValuesAndAsksForAPortFirst)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("serial_panel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path ini = dir / "commport.ini";
    std::mutex lock;
    std::vector<std::string> messages;
    wxFrame* frame = nullptr;
    CSerialPortPanel* panel = nullptr;
    ASSERT_TRUE(*CallOnUi([&] {
        frame = new wxFrame(nullptr, wxID_ANY, "Serial port panel", wxPoint(0, 0), wxSize(480, 360));
        // The panel is a child of the frame and is deleted with it, so only the frame is destroyed
        // at the end.
        panel = new CSerialPortPanel(
            frame, dir, CommPortSettings{-1, 19200, 8, 1, 0, 0},
            [&](const std::string& text) {
                std::lock_guard hold(lock);
                messages.push_back(text);
            },
            [] { return kPorts; });
        frame->Show();
        return true;
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->IsShownOnScreen(); }));
    wxUIActionSimulator& sim = test::Simulator();
    const auto shown = [&](int id) {
        return *CallOnUi([&] {
            const int at = panel->Combo(id)->GetSelection();
            return at == wxNOT_FOUND ? std::string() : panel->Combo(id)->GetString(at).utf8_string();
        });
    };
    const auto click = [&](int id) {
        const wxPoint at = *CallOnUi([&] {
            const wxRect r = panel->FindWindow(id)->GetScreenRect();
            return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        });
        CallOnUi([&] { return sim.MouseMove(at); });
        CallOnUi([&] { return sim.MouseDown(); });
        CallOnUi([&] { return sim.MouseUp(); });
    };
    const auto keys = [&](int id, std::initializer_list<int> pressed) {
        CallOnUi([&] { panel->Combo(id)->SetFocus(); });
        ASSERT_TRUE(test::WaitUntil([&] {
            return panel->Combo(id)->HasFocus() ||
                   (wxWindow::FindFocus() && wxWindow::FindFocus()->GetParent() == panel->Combo(id));
        }));
        for (int key : pressed)
            CallOnUi([&] { return sim.Char(key); });
    };
    // Copies the messages under the lock, so the caller compares a list that the panel's callback
    // cannot change meanwhile.
    const auto told = [&] {
        std::lock_guard hold(lock);
        return messages;
    };

    EXPECT_EQ(shown(CSerialPortPanel::IDC_PORT), "");
    EXPECT_EQ(shown(CSerialPortPanel::IDC_BAUD), "19200");
    click(CSerialPortPanel::IDC_APPLY);
    // The message shows that the click was handled; only after that does the absence of the file
    // mean anything.
    ASSERT_TRUE(test::WaitUntil([&] { return !told().empty(); }));
    EXPECT_EQ(told(), std::vector<std::string>{CSerialPortPanel::kSelectPortText});
    EXPECT_FALSE(std::filesystem::exists(ini));

    keys(CSerialPortPanel::IDC_PORT, {WXK_HOME, WXK_DOWN});
    ASSERT_TRUE(test::WaitUntil([&] { return shown(CSerialPortPanel::IDC_PORT) == "COM5 (/dev/ttyUSB0)"; }));
    keys(CSerialPortPanel::IDC_BAUD, {WXK_DOWN});  // 19200 -> 28800
    ASSERT_TRUE(test::WaitUntil([&] { return shown(CSerialPortPanel::IDC_BAUD) == "28800"; }));
    // End goes to the last parity, "CRC" at index 3, which is the "3" expected under verifymode
    // below.
    keys(CSerialPortPanel::IDC_PARITY, {WXK_END});
    ASSERT_TRUE(test::WaitUntil([&] { return shown(CSerialPortPanel::IDC_PARITY) == "CRC"; }));
    click(CSerialPortPanel::IDC_APPLY);
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(ini); }));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Values().port == 5; }));
    const std::pair<const char*, const char*> stored[] = {{"port", "5"},     {"bautrate", "28800"},
                                                          {"databits", "8"}, {"stopbits", "1"},
                                                          {"verifymode", "3"}, {"flowctrl", "0"}};
    for (const auto& [key, value] : stored)
        EXPECT_EQ(ReadProfileString(ini, "commport", key, "(none)"), value) << key;
    // Still the one message from the first Apply: the second, with a port chosen, added none.
    EXPECT_EQ(told().size(), 1u);

    CallOnUi([&] {
        frame->Destroy();
        return true;
    });
    // Destroy may delete the frame later than the call. The panel's callback refers to the local
    // lock and messages, so the window must be gone before this function returns.
    ASSERT_TRUE(test::WaitUntil([] { return wxTopLevelWindows.empty(); }));
    std::filesystem::remove_all(dir);
}

// The guard that shows a window while a task runs, on a worker's stack: the window shows once the guard is
// made and hides once it is gone; the worker does not wait for the window's thread.
TEST(WindowShowGuard, ShowsTheWindowForTheGuardsLifeFromAWorker)
{
    wxFrame* frame = nullptr;
    wxWindow* note = nullptr;
    ASSERT_TRUE(*CallOnUi([&] {
        frame = new wxFrame(nullptr, wxID_ANY, "Show guard", wxPoint(0, 0), wxSize(300, 200));
        note = new wxPanel(frame, wxID_ANY, wxPoint(10, 10), wxSize(80, 40));
        // Hidden to begin with, so that seeing it shown later can only come from the guard.
        note->Hide();
        frame->Show();
        return true;
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    std::promise<void> made;
    std::promise<void> end;
    std::thread worker([&, ended = end.get_future()] {
        // The guard lives on the worker's stack until the test sets end, which keeps the shown
        // state in place long enough to be observed.
        CWindowShowGuard guard(note);
        made.set_value();
        ended.wait();
    });
    // This says only that the constructor has returned, not that the panel is visible yet, hence
    // the polling that follows.
    made.get_future().wait();
    // The outcome is kept and asserted after the join: an assertion failing here would leave the
    // function with the thread still joinable, and its destructor would terminate the program.
    const bool shown = test::WaitUntil([&] { return note->IsShown(); });
    end.set_value();
    worker.join();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(test::WaitUntil([&] { return !note->IsShown(); }));
    CallOnUi([&] {
        frame->Destroy();
        return true;
    });
    ASSERT_TRUE(test::WaitUntil([] { return wxTopLevelWindows.empty(); }));
}

}  // namespace
}  // namespace corv
