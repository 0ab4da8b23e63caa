// The send panel below the data display and the display's own keys, on a virtual display, driven by
// simulated clicks and keys against the module simulator on a pty: text, hex and special-character sends,
// a file chosen in the file dialog and sent whole, a favourite picked in the favourites dialog, and keys
// typed into the display. The tests run on a thread of their own while the application's event loop runs
// the windows and the dialogs' modal loops.
#pragma GCC diagnostic ignored "-Wrestrict"
#include "orvanta/core/ui/send_panel.h"

#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/controls/ui/sort_list_ctrl.h"
#include "orvanta/core/commport.h"
#include "orvanta/core/serial_port.h"
#include "orvanta/core/ui/at_command_select_dlg.h"
#include "orvanta/core/ui/test_view2.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"
#include "tools/modem-sim/modem_sim.h"
#include "platform/wx/testing/window_test.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace corv {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr int kPortNr = 83;

template <class T>
T* ModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsModal() && d->IsShownOnScreen())
            return d;
    return nullptr;
}

class SendPanelWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string dir = (std::filesystem::temp_directory_path() / "corv-send-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        m_dir = dir;
        auto opened = modemsim::ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        m_sim = std::move(*opened);
        m_sim->SetEcho(false);
        ::setenv(("CORV_PORT_COM" + std::to_string(kPortNr)).c_str(), m_sim->SlavePath().c_str(), 1);
        auto serial = std::make_unique<CSerialPort>();
        ASSERT_TRUE(serial->OpenPort(nullptr, kPortNr, 115200, 'N', 8, 1, 0, 2048, 0));
        ASSERT_TRUE(serial->StartMonitor());
        m_port = std::make_shared<SerialAtPort>(std::move(serial));

        ASSERT_TRUE(test::OnUi([this] {
            m_probe = std::make_unique<test::InputProbe>();
            m_frame = new wxFrame(nullptr, wxID_ANY, "Send panel", wxPoint(0, 0), wxSize(900, 600));
            m_view = new CTestView2(m_frame);
            SendPanelServices s;
            // Each holder gets the port through a handle of its own, so a test can wait until every one of
            // them has let go.
            s.port = [this]() -> std::shared_ptr<SerialAtPort> {
                if (!m_portOpen.load())
                    return nullptr;
                {
                    std::lock_guard lock(m_lentLock);
                    ++m_lent;
                }
                return std::shared_ptr<SerialAtPort>(m_port.get(), [this, keep = m_port](SerialAtPort*) {
                    {
                        std::lock_guard lock(m_lentLock);
                        --m_lent;
                    }
                    m_lentChanged.notify_all();
                });
            };
            s.busy = &m_busy;
            s.display = [this](int kind, std::string_view text) {
                std::lock_guard lock(m_lock);
                m_shown.push_back(std::to_string(kind) + ":" + std::string(text));
            };
            s.showSendData = [] { return true; };
            s.flowctrl = [] { return 0; };
            s.portbuffer = [] { return 2048; };
            s.withEnter = 1;
            s.saveWithEnter = [this](int v) { m_savedWithEnter = v; };
            s.sendFilePath = &m_lastFile;
            s.messageBox = [this](const std::string& text) {
                std::lock_guard lock(m_lock);
                m_messages.push_back(text);
            };
            s.favouritesFile = m_dir / "ModuleName_null.ini";
            m_panel = new CSendPanel(m_view, std::move(s));
            m_view->SetSendPanel(m_panel);
            m_view->SetTerminalWriter([this](std::uint8_t byte) {
                if (m_portOpen)
                    (void)m_port->QueueWrite(std::string_view(reinterpret_cast<const char*>(&byte), 1));
            });
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(m_view, 1, wxEXPAND);
            m_frame->SetSizer(sizer);
            m_frame->Show();
            return true;
        }));
        ASSERT_TRUE(test::WaitUntil([this] { return m_frame->IsShownOnScreen() && m_panel->IsShownOnScreen(); }));
    }

    void TearDown() override
    {
        CallOnUi([this] {
            if (m_frame)
                m_frame->Destroy();
            return true;
        });
        test::WaitUntil([] { return wxTopLevelWindows.empty(); });
        CallOnUi([this] {
            m_probe.reset();
            return true;
        });
        m_port.reset();
        m_sim.reset();
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kPortNr)).c_str());
        std::filesystem::remove_all(m_dir);
    }

    wxWindow* Control(int id) { return test::OnUi([&] { return m_panel->FindWindow(id); }); }

    // Sends input and waits until the UI thread has handled it (the pointer's entering a button must be seen
    // before its press, or the button does not count the click). A lone Ctrl press and release behind the
    // input, seen by the display server, marks its end.
    template <class Send>
    void SendAndWait(Send send)
    {
        ASSERT_TRUE(test::Send([&](wxUIActionSimulator&) { send(); }));
    }
    void MoveTo(wxPoint screen) { SendAndWait([&] { m_ui.MouseMove(screen); }); }
    void ClickAt(wxPoint screen)
    {
        MoveTo(screen);
        SendAndWait([&] { m_ui.MouseClick(); });
    }
    void ClickWindow(wxWindow* w)
    {
        ASSERT_NE(w, nullptr);
        ClickAt(test::OnUi([&] { return w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2); }));
    }
    // A user's next click on the same control comes after the double-click time: a quicker one would be the
    // second half of a double click, which the panel drops.
    void Click(int id)
    {
        wxWindow* w = Control(id);
        ASSERT_TRUE(test::OnUi([&] { return w->IsShownOnScreen() && w->IsEnabled(); })) << id;
        if (id == m_lastClickedId)
            std::this_thread::sleep_until(m_lastClickAt + std::chrono::milliseconds(test::OnUi([&] {
                                              return wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, w);
                                          })) + 100ms);
        ClickAt(test::OnUi([&] { return w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2); }));
        m_lastClickedId = id;
        m_lastClickAt = std::chrono::steady_clock::now();
    }
    int m_lastClickedId = 0;
    std::chrono::steady_clock::time_point m_lastClickAt{};
    // Clicks File until its dialog opens (see ChooseMode).
    void OpenFileDialog()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Click(CSendPanel::IDC_MODE_FILE);
            if (test::WaitUntil([] { return ModalDialog<CFileDialog_language>() != nullptr; }, std::chrono::seconds(2)))
                return;
        }
        ADD_FAILURE() << "no file dialog";
    }
    // Clicks a mode button until its mode shows: under load a click can reach a button before the button
    // has seen the pointer come in, and then it does not count (a user would click again).
    void ChooseMode(int id, int mode)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Click(id);
            if (test::WaitUntil([&] { return m_panel->m_nMode == mode; }, std::chrono::seconds(2)))
                return;
        }
        ADD_FAILURE() << "mode " << mode << " not chosen";
    }
    void Focus(wxWindow* w)
    {
        ClickAt(test::OnUi([&] { return w->GetScreenRect().GetPosition() + wxPoint(8, 8); }));
        SendAndWait([] {});  // the click's own focus and caret first
        // Without a window manager a simulated click does not move GTK's keyboard focus into an entry.
        test::OnUi([&] {
            w->SetFocus();
            return true;
        });
        ASSERT_TRUE(test::WaitUntil([&] { return w->HasFocus(); }));
    }
    // Brings the modal dialog to the front and waits until it has the keyboard (no window manager does it).
    template <class T>
    T* ActiveDialog()
    {
        EXPECT_TRUE(test::WaitUntil([] { return ModalDialog<T>() != nullptr; }));
        T* dialog = test::OnUi([] { return ModalDialog<T>(); });
        if (!dialog)
            return nullptr;
        test::OnUi([&] {
            dialog->Raise();
            return true;
        });
        EXPECT_TRUE(test::WaitUntil([&] { return dialog->IsActive(); }));
        return dialog;
    }
    // Empties the field with End and Backspace, then types the text.
    void TypeInto(wxTextCtrl* field, const std::string& text)
    {
        Focus(field);
        const std::size_t held = test::OnUi([&] { return field->GetValue().length(); });
        Key(WXK_END);
        for (std::size_t i = 0; i < held; ++i)
            Key(WXK_BACK);
        ASSERT_TRUE(test::WaitUntil([&] { return field->IsEmpty(); }));
        Type(text.c_str());
        ASSERT_TRUE(test::WaitUntil([&] { return field->GetValue().utf8_string() == text; }))
            << text << " != " << test::OnUi([&] { return field->GetValue().utf8_string(); });
    }
    void Type(const char* text) { test::OnUi([&] { return m_ui.Text(text); }); }
    void Key(int key, int modifiers = wxMOD_NONE) { test::OnUi([&] { return m_ui.Char(key, modifiers); }); }

    // File mode (its dialog cancelled) with the file named in the path field; the file button.
    controls::CIconButton* ChooseFileToSend(const std::filesystem::path& file)
    {
        ChooseMode(CSendPanel::IDC_MODE_FILE, 2);
        // The file mode opens its file dialog each time it is chosen: seen first, then cancelled and gone.
        if (!test::WaitUntil([] { return ModalDialog<CFileDialog_language>() != nullptr; }))
            return nullptr;
        ClickWindow(test::OnUi([] { return ModalDialog<CFileDialog_language>()->FindWindow(wxID_CANCEL); }));
        if (!test::WaitUntil([] { return ModalDialog<CFileDialog_language>() == nullptr; }))
            return nullptr;
        test::OnUi([&] {
            m_panel->FilePathField()->SetValue(file.string());
            return true;
        });
        return dynamic_cast<controls::CIconButton*>(Control(CSendPanel::IDC_SEND_FILE));
    }
    int LentPorts()
    {
        std::lock_guard lock(m_lentLock);
        return m_lent;
    }

    // Waits until the simulator has received exactly these bytes since the last call.
    std::string ReceivedNext(std::size_t count)
    {
        EXPECT_TRUE(m_sim->WaitForReceived(m_taken + count, 20000ms));
        const std::string all = m_sim->Received();
        std::string next = all.substr(std::min(m_taken, all.size()));
        m_taken = all.size();
        return next;
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_lock);
        return m_messages;
    }
    std::vector<std::string> Shown()
    {
        std::lock_guard lock(m_lock);
        return m_shown;
    }
    std::string FieldText() { return test::OnUi([&] { return m_panel->CommandField()->GetValue().ToStdString(); }); }

    std::filesystem::path m_dir;
    std::unique_ptr<modemsim::ModemSim> m_sim;
    std::shared_ptr<SerialAtPort> m_port;
    std::atomic<bool> m_portOpen{true};
    std::mutex m_lentLock;
    std::condition_variable m_lentChanged;
    int m_lent = 0;  // handles of the port held outside the test
    std::atomic<int> m_busy{0};
    std::atomic<int> m_savedWithEnter{-1};
    std::string m_lastFile;
    std::mutex m_lock;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_messages;
    std::size_t m_taken = 0;
    wxFrame* m_frame = nullptr;
    CTestView2* m_view = nullptr;
    CSendPanel* m_panel = nullptr;
    wxUIActionSimulator m_ui;
    std::unique_ptr<test::InputProbe> m_probe;
};

TEST_F(SendPanelWindow, SendsTextHexAndSpecialCharacters)
{
    // Text typed into the command field and sent with Enter, shown as sent.
    Focus(m_panel->CommandField());
    Type("AT");
    ASSERT_TRUE(test::WaitUntil([&] { return m_panel->CommandField()->GetValue() == "AT"; }));
    Key(WXK_RETURN);
    EXPECT_EQ(ReceivedNext(4), "AT\r\n");
    EXPECT_EQ(Shown(), std::vector<std::string>{"0:AT\r\n"});

    // Without a port nothing is sent. Clicks on Hex and back on Text, seen once their modes show, order
    // the Enter before the port comes back.
    m_portOpen = false;
    Focus(m_panel->CommandField());
    Key(WXK_RETURN);
    ChooseMode(CSendPanel::IDC_MODE_HEX, 1);
    ChooseMode(CSendPanel::IDC_MODE_TEXT, 0);
    m_portOpen = true;
    TypeInto(m_panel->CommandField(), "ATI");
    Key(WXK_RETURN);
    EXPECT_EQ(ReceivedNext(5), "ATI\r\n");  // only what was sent after the port came back
    TypeInto(m_panel->CommandField(), "AT");

    // Hex: the field converts once, refuses letters that are no hex digits, and sends 00 bytes too.
    ChooseMode(CSendPanel::IDC_MODE_HEX, 1);
    EXPECT_EQ(FieldText(), "41 54 ");
    Click(CSendPanel::IDC_MODE_HEX);
    EXPECT_EQ(FieldText(), "41 54 ");
    Focus(m_panel->CommandField());  // focus selects the whole field: typing replaces it
    Type("41 54 zq00");
    ASSERT_TRUE(test::WaitUntil([&] { return m_panel->CommandField()->GetValue() == "41 54 00"; })) << FieldText();
    // The editing keys work in hex too: select all and typing replace the bytes.
    Key('a', wxMOD_CONTROL);
    Type("41 54 00");
    ASSERT_TRUE(test::WaitUntil([&] { return m_panel->CommandField()->GetValue() == "41 54 00"; })) << FieldText();
    Click(CSendPanel::IDC_SEND);
    EXPECT_EQ(ReceivedNext(5), "AT\0\r\n"s);

    // Send With Enter off is kept at once; the next send goes without CR LF.
    Click(CSendPanel::IDC_WITH_ENTER);
    ASSERT_TRUE(test::WaitUntil([&] { return m_savedWithEnter.load() == 0; }));
    Click(CSendPanel::IDC_SEND);
    EXPECT_EQ(ReceivedNext(3), "AT\0"s);

    // Back to text: the field holds the text again.
    Focus(m_panel->CommandField());
    Type("41 54");
    ASSERT_TRUE(test::WaitUntil([&] { return m_panel->CommandField()->GetValue() == "41 54"; })) << FieldText();
    ChooseMode(CSendPanel::IDC_MODE_TEXT, 0);
    EXPECT_EQ(FieldText(), "AT");

    // The special characters: Ctrl+Z at first.
    ChooseMode(CSendPanel::IDC_MODE_SPECIAL, 3);
    ASSERT_TRUE(test::WaitUntil([&] { return Control(CSendPanel::IDC_SPECIAL_LIST)->IsShownOnScreen(); }));
    EXPECT_FALSE(test::OnUi([&] { return Control(CSendPanel::IDC_WITH_ENTER)->IsEnabled(); }));
    Click(CSendPanel::IDC_SEND);
    EXPECT_EQ(ReceivedNext(1), "\x1a");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SendPanelWindow, DoubleClickOutsideTheCommandFieldActsAsOneClick)
{
    TypeInto(m_panel->CommandField(), "AT");
    const auto doubleClick = [&](int id) {
        MoveTo(test::OnUi([&] { return Control(id)->GetScreenRect().GetPosition() + wxPoint(8, 8); }));
        test::DoubleClickHere();
        ASSERT_TRUE(test::WaitForInputHandled());
    };
    doubleClick(CSendPanel::IDC_SEND);
    EXPECT_EQ(ReceivedNext(4), "AT\r\n");
    ASSERT_TRUE(m_port->Port().WaitWriteDone(20s));
    ASSERT_TRUE(test::WaitUntil([&] { return m_sim->LineQuiet(); }));
    EXPECT_EQ(m_sim->Received().size(), m_taken) << "a double click on Send sent twice";
    EXPECT_TRUE(test::OnUi([] { return ModalDialog<CAtCommandSelectDlg>() == nullptr; }));

    doubleClick(CSendPanel::IDC_RTS);
    EXPECT_TRUE(test::OnUi([&] { return dynamic_cast<controls::CIconButton*>(Control(CSendPanel::IDC_RTS))->GetCheck(); }));
}

TEST_F(SendPanelWindow, FileChosenInTheDialogGoesOutWhole)
{
    std::string data(150000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 31) >> 3);
    const auto file = m_dir / "firmware.bin";
    std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));

    // No file yet: the message.
    OpenFileDialog();
    auto* chooser = ActiveDialog<CFileDialog_language>();
    ASSERT_NE(chooser, nullptr);
    ClickWindow(test::OnUi([&] { return chooser->FindWindow(wxID_CANCEL); }));
    ASSERT_TRUE(test::WaitUntil([] { return ModalDialog<CFileDialog_language>() == nullptr; }));
    Click(CSendPanel::IDC_SEND_FILE);
    ASSERT_TRUE(test::WaitUntil([&] { return !Messages().empty(); }));
    EXPECT_EQ(Messages().back(), CSendPanel::kNoSourceFileText);

    // A second click on File opens the dialog again; the file chosen in it is taken.
    m_lastFile = (m_dir / "earlier.bin").string();
    OpenFileDialog();
    ASSERT_NE(ActiveDialog<CFileDialog_language>(), nullptr);
    // The dialog opens in the folder of the last file sent; a double click on the file chooses it.
    const wxPoint entry = test::OnUi([] {
        auto* list = dynamic_cast<wxListBox*>(ModalDialog<CFileDialog_language>()->FindWindowByName("listBox"));
        wxPoint at(-1, -1);
        for (wxWindow* child : ModalDialog<CFileDialog_language>()->GetChildren())
            if (auto* box = dynamic_cast<wxListBox*>(child))
                list = box;
        if (!list)
            return at;
        const int wanted = list->FindString("firmware.bin");
        for (int y = 1; y < list->GetClientSize().y; ++y)
            if (list->HitTest(wxPoint(20, y)) == wanted)
                return list->ClientToScreen(wxPoint(20, y + 3));
        return at;
    });
    ASSERT_NE(entry, wxPoint(-1, -1));
    MoveTo(entry);
    test::DoubleClickHere();
    ASSERT_TRUE(test::WaitUntil([] { return ModalDialog<CFileDialog_language>() == nullptr; }));
    EXPECT_EQ(test::OnUi([&] { return m_panel->FilePathField()->GetValue().ToStdString(); }), file.string());
    EXPECT_EQ(m_lastFile, file.string());
    EXPECT_EQ(test::OnUi([&] { return static_cast<wxStaticText*>(Control(CSendPanel::IDC_FILE_SIZE))->GetLabel().ToStdString(); }),
              "(size: 150000 Bytes)");

    Click(CSendPanel::IDC_SEND_FILE);
    EXPECT_TRUE(ReceivedNext(data.size()) == data);
    ASSERT_TRUE(test::WaitUntil([&] {
        return !m_panel->Sending() && Control(CSendPanel::IDC_SEND_FILE)->GetLabel() == "Send file" &&
               !Control(CSendPanel::IDC_PROGRESS)->IsShown();
    }));
    EXPECT_EQ(m_busy.load(), 0);
    EXPECT_EQ(Messages().size(), 1u);

    // A file that cannot be read.
    test::OnUi([&] {
        m_panel->FilePathField()->SetValue((m_dir / "missing.bin").string());
        return true;
    });
    Click(CSendPanel::IDC_SEND_FILE);
    ASSERT_TRUE(test::WaitUntil([&] { return Messages().size() == 2 && !m_panel->Sending(); }));
    EXPECT_EQ(Messages().back(), std::string(CSendPanel::kOpenFileFailedText) + "\nopen " +
                                     (m_dir / "missing.bin").string() + ": No such file or directory");
    EXPECT_EQ(m_busy.load(), 0);

    // What is no regular file is refused at once with the reason, never waited for in its open (a FIFO
    // without a writer) nor read without end (a device): nothing goes out, and the panel is free again.
    const auto fifo = m_dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero"), m_dir}) {
        SCOPED_TRACE(path.string());
        const std::size_t before = Messages().size();
        test::OnUi([&] {
            m_panel->FilePathField()->SetValue(path.string());
            return true;
        });
        Click(CSendPanel::IDC_SEND_FILE);
        ASSERT_TRUE(test::WaitUntil([&] { return Messages().size() == before + 1 && !m_panel->Sending(); }));
        EXPECT_EQ(Messages().back(), std::string(CSendPanel::kOpenFileFailedText) + "\nopen " + path.string() +
                                         ": not a regular file");
        EXPECT_EQ(test::OnUi([&] { return Control(CSendPanel::IDC_SEND_FILE)->GetLabel().ToStdString(); }),
                  "Send file");
        EXPECT_EQ(m_busy.load(), 0);
    }

    // While another task holds the busy flag the button does nothing.
    m_busy = 1;
    test::OnUi([&] {
        m_panel->FilePathField()->SetValue(file.string());
        return true;
    });
    Click(CSendPanel::IDC_SEND_FILE);
    EXPECT_FALSE(test::OnUi([&] { return m_panel->Sending(); }));
    m_busy = 0;
}

// A Stop clicked while the window is busy (drawing echoed data) reaches the panel only after the send ended on
// its own: the click meant Stop, as the button showed, and starts no second send of the file.
TEST_F(SendPanelWindow, StopArrivingAfterTheSendEndedStartsNothing)
{
    std::string data(60000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    const auto file = m_dir / "image.bin";
    std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    auto* button = ChooseFileToSend(file);
    ASSERT_NE(button, nullptr);
    const int idleUses = LentPorts();

    // The module holds the line until the user has clicked Stop: the send is under way, and "Stop" shown.
    m_sim->HoldInput(true);
    Click(CSendPanel::IDC_SEND_FILE);
    ASSERT_TRUE(test::WaitUntil([&] { return button->ShownLabel() == "Stop"; }));
    EXPECT_TRUE(test::OnUi([&] { return m_panel->Sending(); }));
    // The window is kept busy from the user's click on Stop until the send has ended on its own: the worker
    // has let go of the port, which it does after it told the panel.
    ASSERT_TRUE(test::OnUi([&] {
        m_ui.MouseClick();
        m_sim->HoldInput(false);
        std::unique_lock lock(m_lentLock);
        return m_lentChanged.wait_for(lock, 60s, [&] { return m_lent == idleUses; });
    }));
    ASSERT_TRUE(test::WaitForInputHandled());
    ASSERT_TRUE(test::WaitUntil([&] { return button->ShownLabel() == "Send file"; }));
    EXPECT_FALSE(test::OnUi([&] { return m_panel->Sending(); })) << "the Stop started the file again";
    EXPECT_EQ(m_busy.load(), 0);
    EXPECT_EQ(m_sim->Received().size(), data.size());
}

// A click aimed at "Stop" ends the file send wherever it is and never starts the file again: at the start, in
// the middle, while the last piece goes out and after the send ended on its own (the window busy until then),
// as one click and as a double click whose second click comes 60 ms or 300 ms after the first, when the
// button may already show "Send file" again. The module takes at most the file, once.
TEST_F(SendPanelWindow, StopNeverSendsTheFileTwice)
{
    constexpr std::size_t kSize = 600000;
    std::string data(kSize, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 13) ^ (i >> 9));
    const auto file = m_dir / "module.bin";
    std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    auto* button = ChooseFileToSend(file);
    ASSERT_NE(button, nullptr);
    const int idleUses = LentPorts();
    const auto doubleClickTime = std::chrono::milliseconds(
        test::OnUi([&] { return wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, button); }));

    // The module stops reading once it has this many bytes of the send: the send waits there for the clicks.
    std::atomic<std::size_t> holdAt{1};
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> held{false};
    m_sim->SetByteHandler([&](modemsim::ModemSim& sim, std::string_view bytes) {
        if (taken.fetch_add(bytes.size()) + bytes.size() >= holdAt && !held.exchange(true))
            sim.HoldInput(true);
    });

    enum class At { Start, Middle, LastPiece, AfterEnd };
    const struct {
        const char* name;
        At at;
        int clicks;
        std::chrono::milliseconds gap;
    } cases[] = {
        {"start, one click", At::Start, 1, 0ms},          {"start, double click", At::Start, 2, 60ms},
        {"start, slow double click", At::Start, 2, 300ms}, {"middle, one click", At::Middle, 1, 0ms},
        {"middle, double click", At::Middle, 2, 60ms},    {"middle, slow double click", At::Middle, 2, 300ms},
        {"last piece, one click", At::LastPiece, 1, 0ms}, {"last piece, double click", At::LastPiece, 2, 60ms},
        {"last piece, slow double click", At::LastPiece, 2, 300ms},
        {"after the end, one click", At::AfterEnd, 1, 0ms},
        {"after the end, double click", At::AfterEnd, 2, 60ms},
        {"after the end, slow double click", At::AfterEnd, 2, 300ms},
    };
    auto lastClick = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a crowded machine the second click can come later than the double-click time after the first:
        // then it is a click of its own, on what the button shows by then, and the case is made again.
        for (int attempt = 1;; ++attempt) {
            // What a stopped send left on its way (in the port's queue, in the line) has arrived before the next.
            ASSERT_TRUE(m_port->Port().WaitWriteDone(60s));
            ASSERT_TRUE(test::WaitUntil([&] { return m_sim->LineQuiet(); }));
            m_sim->ClearRecords();
            taken = 0;
            held = false;
            holdAt = c.at == At::Middle || c.at == At::LastPiece ? kSize / 2 : 1;
            // A click within the double-click time of the one before would be that click's second half: the user
            // clicks a moment later.
            std::this_thread::sleep_until(lastClick + doubleClickTime + 100ms);
            Click(CSendPanel::IDC_SEND_FILE);
            lastClick = std::chrono::steady_clock::now();
            ASSERT_TRUE(test::WaitUntil([&] { return held.load() && button->ShownLabel() == "Stop"; }));
            std::this_thread::sleep_until(lastClick + doubleClickTime + 100ms);
            std::chrono::steady_clock::time_point firstClick{};
            auto clickFirst = [&] {
                firstClick = std::chrono::steady_clock::now();
                return test::ClickHere();
            };
            bool aDoubleClick = c.clicks == 1;
            auto clickRest = [&] {
                for (int i = 1; i < c.clicks; ++i) {
                    std::this_thread::sleep_for(c.gap);
                    ASSERT_TRUE(test::ClickHere());
                }
                aDoubleClick = aDoubleClick || std::chrono::steady_clock::now() - firstClick < doubleClickTime;
            };
            if (c.at == At::LastPiece || c.at == At::AfterEnd) {
                // The window is busy while the rest goes out until the send has ended on its own: the first click,
                // made while the last bytes go out or once they are out, is handled only after the end.
                ASSERT_TRUE(test::OnUi([&] {
                    m_sim->HoldInput(false);
                    if (c.at == At::LastPiece) {
                        EXPECT_TRUE(m_sim->WaitForReceived(kSize - 3000, 60s));
                        EXPECT_TRUE(clickFirst());
                    }
                    std::unique_lock lock(m_lentLock);
                    const bool ended = m_lentChanged.wait_for(lock, 60s, [&] { return m_lent == idleUses; });
                    if (c.at == At::AfterEnd) {
                        EXPECT_TRUE(clickFirst());
                    }
                    return ended;
                }));
                clickRest();
            } else {
                ASSERT_TRUE(clickFirst());
                clickRest();
                ASSERT_TRUE(test::WaitForInputHandled());
                m_sim->HoldInput(false);
            }
            lastClick = std::chrono::steady_clock::now();
            ASSERT_TRUE(test::WaitForInputHandled());
            ASSERT_TRUE(test::WaitUntil([&] {
                return !m_panel->Sending() && button->ShownLabel() == "Send file" &&
                       !Control(CSendPanel::IDC_PROGRESS)->IsShown();
            }));
            ASSERT_TRUE(test::WaitForInputHandled());
            if (!aDoubleClick) {
                ASSERT_LT(attempt, 5) << "the machine never let the two clicks come within the double-click time";
                continue;
            }
            EXPECT_FALSE(test::OnUi([&] { return m_panel->Sending(); })) << "the Stop started the file again";
            EXPECT_EQ(m_busy.load(), 0);
            const std::string received = m_sim->Received();
            EXPECT_LE(received.size(), kSize);
            const auto differ = std::mismatch(received.begin(), received.end(), data.begin()).first - received.begin();
            EXPECT_EQ(static_cast<std::size_t>(differ), received.size())
                << "not the file's first bytes: " << received.size() << " received";
            if (c.at == At::LastPiece || c.at == At::AfterEnd) {
                EXPECT_EQ(received.size(), kSize);
            }
            break;
        }
    }
    m_sim->SetByteHandler({});
}

// The file dialog carries the program's own texts and opens 305 pixels right of and 50 below the client origin
// of the main window: with the window's client area at (100, 80), at (405, 130).
TEST_F(SendPanelWindow, FileDialogCarriesItsOwnLabelsAndOpensOverTheMainWindow)
{
    test::OnUi([this] {
        m_frame->Move(100, 80);
        return true;
    });
    ASSERT_TRUE(test::WaitUntil([this] { return m_frame->ClientToScreen(wxPoint(0, 0)) == wxPoint(100, 80); }))
        << "the window's client area is not where it was put (a window manager's frame?)";
    OpenFileDialog();
    auto* chooser = ActiveDialog<CFileDialog_language>();
    ASSERT_NE(chooser, nullptr);
    const auto seen = test::OnUi([chooser] {
        std::vector<std::string> texts{chooser->GetTitle().utf8_string(),
                                       chooser->FindWindow(wxID_OK)->GetLabel().utf8_string(),
                                       chooser->FindWindow(wxID_CANCEL)->GetLabel().utf8_string()};
        for (wxWindow* child : chooser->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                texts.push_back(text->GetLabel().utf8_string());
        return std::make_pair(chooser->GetScreenPosition(), texts);
    });
    EXPECT_EQ(seen.first, wxPoint(405, 130));
    EXPECT_EQ(seen.second, (std::vector<std::string>{"Open", "&OK", "&CANCEL ", "&Searchrange:", "&File name:",
                                                      "&File type:"}));

    // A FIFO named in it is refused with the reason, and the chooser stays for another name.
    const auto fifo = m_dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto* name = test::OnUi([chooser] {
        wxTextCtrl* found = nullptr;
        for (wxWindow* child : chooser->GetChildren())
            if (auto* edit = dynamic_cast<wxTextCtrl*>(child))
                found = edit;
        return found;
    });
    ASSERT_NE(name, nullptr);
    TypeInto(name, fifo.string());
    (void)test::ShownModal();  // the helpers count dialogs from their first use
    ClickWindow(test::OnUi([&] { return chooser->FindWindow(wxID_OK); }));
    ASSERT_NE(test::WaitForModal(), nullptr);
    const std::string told = test::ModalMessage();
    EXPECT_EQ(told.rfind(fifo.string() + " is ", 0), 0u) << told;
    EXPECT_NE(told.find("not a regular file"), std::string::npos) << told;
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    EXPECT_EQ(ModalDialog<CFileDialog_language>(), chooser);
    EXPECT_TRUE(m_panel->FilePathField()->GetValue().empty());
    ClickWindow(test::OnUi([&] { return chooser->FindWindow(wxID_CANCEL); }));
    ASSERT_TRUE(test::WaitUntil([] { return ModalDialog<CFileDialog_language>() == nullptr; }));
}

TEST_F(SendPanelWindow, FavouritePickedWithADoubleClickFillsTheField)
{
    std::ofstream(m_dir / "ModuleName_null.ini") << "[AT+CSQ]\ncarriage return=1\ncomment=signal\n[ATI]\n";
    Click(CSendPanel::IDC_WITH_ENTER);  // off, so the favourite's flag shows
    ASSERT_TRUE(test::WaitUntil([&] { return m_savedWithEnter.load() == 0; }));
    ChooseMode(CSendPanel::IDC_MODE_HEX, 1);

    wxWindow* field = m_panel->CommandField();
    MoveTo(test::OnUi([&] { return field->GetScreenRect().GetPosition() + wxPoint(10, 10); }));
    test::DoubleClickHere();
    auto* dialog = ActiveDialog<CAtCommandSelectDlg>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(test::OnUi([&] { return dialog->List()->GetItemCount(); }), 2);
    EXPECT_EQ(test::OnUi([&] { return dialog->List()->GetItemText(1, 2).ToStdString(); }), " ");
    // The two import buttons are there, hidden and disabled.
    for (int id : {CAtCommandSelectDlg::IDC_IMPORT_2, CAtCommandSelectDlg::IDC_IMPORT}) {
        const auto seen = test::OnUi([&] {
            wxWindow* b = dialog->FindWindow(id);
            return b ? b->GetLabel().utf8_string() + (b->IsShown() ? "|shown" : "|hidden") +
                           (b->IsEnabled() ? "|enabled" : "|disabled")
                     : std::string("missing");
        });
        EXPECT_EQ(seen, "Import |hidden|disabled") << id;
    }
    const wxPoint row0 = test::OnUi([&] {
        wxRect rect;
        dialog->List()->GetItemRect(0, rect);
        return dialog->List()->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height / 2));
    });
    ClickAt(row0);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->m_nSelectedRow == 0; }));
    EXPECT_EQ(test::OnUi([&] { return static_cast<wxTextCtrl*>(dialog->Edit(CAtCommandSelectDlg::IDC_COMMENT))->GetValue().ToStdString(); }),
              "signal");
    // Enter or Space on the selected row does not close the dialog: the click on the next row that follows
    // them still reaches the list.
    test::OnUi([&] {
        dialog->List()->SetFocus();
        return true;
    });
    ASSERT_TRUE(test::WaitUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == dialog->List() || focus->GetParent() == dialog->List());
    }));
    Key(WXK_RETURN);
    Key(WXK_SPACE);
    ASSERT_TRUE(test::WaitForInputHandled());
    ASSERT_EQ(test::OnUi([] { return ModalDialog<CAtCommandSelectDlg>(); }), dialog)
        << "Enter or Space closed the dialog";
    const wxPoint row1 = test::OnUi([&] {
        wxRect rect;
        dialog->List()->GetItemRect(1, rect);
        return dialog->List()->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height / 2));
    });
    ClickAt(row1);
    ASSERT_TRUE(test::WaitUntil([&] { return ModalDialog<CAtCommandSelectDlg>() == dialog && dialog->m_nSelectedRow == 1; }))
        << "Enter or Space closed the dialog";
    MoveTo(row0);
    test::DoubleClickHere();
    ASSERT_TRUE(test::WaitUntil([] { return ModalDialog<CAtCommandSelectDlg>() == nullptr; }));
    EXPECT_EQ(FieldText(), "41 54 2b 43 53 51 ");  // hex mode: the command in hex
    EXPECT_TRUE(test::OnUi([&] { return static_cast<wxCheckBox*>(Control(CSendPanel::IDC_WITH_ENTER))->GetValue(); }));

    // Beside the rows a double click chooses the selected row, and nothing while none is selected.
    MoveTo(test::OnUi([&] { return field->GetScreenRect().GetPosition() + wxPoint(10, 10); }));
    test::DoubleClickHere();
    dialog = ActiveDialog<CAtCommandSelectDlg>();
    ASSERT_NE(dialog, nullptr);
    const wxPoint beside = test::OnUi([&] {
        wxRect rect;
        dialog->List()->GetItemRect(1, rect);
        return dialog->List()->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height * 5 / 2));
    });
    MoveTo(beside);
    test::DoubleClickHere();
    ASSERT_TRUE(test::WaitForInputHandled());
    ASSERT_EQ(test::OnUi([] { return ModalDialog<CAtCommandSelectDlg>(); }), dialog)
        << "a double click beside the rows chose without a selected row";
    ClickAt(test::OnUi([&] {
        wxRect rect;
        dialog->List()->GetItemRect(1, rect);
        return dialog->List()->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height / 2));
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->m_nSelectedRow == 1; }));
    MoveTo(beside);
    test::DoubleClickHere();
    ASSERT_TRUE(test::WaitUntil([] { return ModalDialog<CAtCommandSelectDlg>() == nullptr; }));
    EXPECT_EQ(FieldText(), "41 54 49 ");
    EXPECT_FALSE(test::OnUi([&] { return static_cast<wxCheckBox*>(Control(CSendPanel::IDC_WITH_ENTER))->GetValue(); }));
}

TEST_F(SendPanelWindow, KeysTypedIntoTheDisplayGoToThePort)
{
    wxStyledTextCtrl* display = m_view->DisplayCtrl();
    Focus(display);
    Type("a");
    Key('0', wxMOD_SHIFT);
    Key(WXK_F1);
    Key(WXK_F5, wxMOD_SHIFT);
    Key(WXK_F2, wxMOD_CONTROL);
    Key(WXK_TAB);
    Key(WXK_DELETE);
    Key(WXK_LEFT);
    Key(WXK_RETURN);
    Key('Z', wxMOD_CONTROL);
    Key(WXK_ESCAPE);
    Key(WXK_BACK);
    EXPECT_EQ(ReceivedNext(8), "a)\x70\x74\r\x1a\x1b\x08");
    // The keys without a character send their key codes; the keypad's operators their character, with Shift
    // their key code. The lock keys send nothing; each is pressed twice, so the display's lock state is as before.
    Key(WXK_PAUSE);
    Key(WXK_INSERT);
    Key(WXK_PRINT);
    Key(WXK_SCROLL);
    Key(WXK_SCROLL);
    Key(WXK_NUMLOCK);
    Key(WXK_NUMLOCK);
    Key(WXK_MENU);
    Key(WXK_NUMPAD_MULTIPLY);
    Key(WXK_NUMPAD_MULTIPLY, wxMOD_SHIFT);
    Key(WXK_NUMPAD_DIVIDE, wxMOD_SHIFT);
    Key(WXK_NUMPAD_ADD, wxMOD_CONTROL);
    Key('x', wxMOD_ALT);
    Key(WXK_F3, wxMOD_ALT);
    Key(WXK_CAPITAL);
    Key('b');
    Key('c', wxMOD_SHIFT);
    Key(WXK_CAPITAL);
    EXPECT_EQ(ReceivedNext(9), "\x13\x2d\x2c\x5d*\x6a\x6f"
                                "BC");  // Caps Lock: b types B; Shift+c still types C
    // Nothing reached the display itself.
    EXPECT_TRUE(test::OnUi([&] { return display->GetText().empty(); }));
    // A key typed while no port is open sends nothing; a click on Hex, seen once its mode shows, orders the
    // key before the port comes back.
    m_portOpen = false;
    Type("b");
    ChooseMode(CSendPanel::IDC_MODE_HEX, 1);
    m_portOpen = true;
    Focus(display);
    Type("c");
    EXPECT_EQ(ReceivedNext(1), "c");
}


// A keyboard with the function keys F13 to F24, as the X server knows it: each key symbol on a key code of its
// own. The test display's keymap stops at F12, so the missing ones go on key codes that carry no symbol, in one
// change of the keymap, and the toolkit is waited for until it knows them. The keymap is put back at the end.
class LongFunctionRow {
public:
    LongFunctionRow()
    {
        m_display = call<void* (*)(const char*)>("XOpenDisplay")(nullptr);
        if (!m_display)
            return;
        int low = 0;
        int high = 0;
        call<int (*)(void*, int*, int*)>("XDisplayKeycodes")(m_display, &low, &high);
        int perCode = 0;
        unsigned long* map =
            call<unsigned long* (*)(void*, int, int, int*)>("XGetKeyboardMapping")(m_display, low, high - low + 1, &perCode);
        if (!map)
            return;
        m_perCode = perCode;
        m_map.assign(map, map + (high - low + 1) * perCode);
        call<int (*)(void*)>("XFree")(map);
        m_low = low;
        std::vector<unsigned long> changed = m_map;
        const auto toCode = call<unsigned char (*)(void*, unsigned long)>("XKeysymToKeycode");
        int code = high;
        for (unsigned long sym = kSymF13; sym <= kSymF24; ++sym) {
            if (toCode(m_display, sym) != 0)
                continue;
            auto row = [&](int c) { return changed.begin() + (c - low) * perCode; };
            while (code >= low && !std::all_of(row(code), row(code) + perCode, [](unsigned long k) { return k == 0; }))
                --code;
            if (code < low)
                return;
            *row(code) = sym;
            m_first = m_first ? std::min(m_first, code) : code;
            m_last = std::max(m_last, code);
            --code;
        }
        if (m_first)
            Write(changed);
    }
    ~LongFunctionRow()
    {
        if (!m_display)
            return;
        if (m_first)
            Write(m_map);
        call<int (*)(void*)>("XCloseDisplay")(m_display);
    }
    // True once every key F13 to F24 has a key code on the server and the toolkit's keymap has them too.
    bool Ready()
    {
        if (!m_display)
            return false;
        const auto entries = call<int (*)(void*, unsigned, void**, int*)>("gdk_keymap_get_entries_for_keyval");
        const auto keymap = call<void* (*)(void*)>("gdk_keymap_get_for_display");
        const auto display = call<void* (*)()>("gdk_display_get_default");
        return test::WaitUntil([&] {
            return test::OnUi([&] {
                void* map = keymap(display());
                for (unsigned long sym = kSymF13; sym <= kSymF24; ++sym) {
                    void* keys = nullptr;
                    int count = 0;
                    if (!entries(map, static_cast<unsigned>(sym), &keys, &count) || count == 0)
                        return false;
                    call<void (*)(void*)>("g_free")(keys);
                }
                return true;
            });
        });
    }

private:
    static constexpr unsigned long kSymF13 = 0xffca;
    static constexpr unsigned long kSymF24 = 0xffd5;
    template <class F>
    static F call(const char* name)
    {
        return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
    }
    // The key codes from m_first to m_last as `map` has them, in one request.
    void Write(std::vector<unsigned long>& map)
    {
        call<int (*)(void*, int, int, unsigned long*, int)>("XChangeKeyboardMapping")(
            m_display, m_first, m_perCode, map.data() + (m_first - m_low) * m_perCode, m_last - m_first + 1);
        call<int (*)(void*, int)>("XSync")(m_display, 0);
    }
    void* m_display = nullptr;
    std::vector<unsigned long> m_map;  // the keymap as it was
    int m_low = 0;
    int m_perCode = 1;
    int m_first = 0;
    int m_last = 0;
};

// Every function key sends its key code, the twelve of a long function row beyond F12 too (0x7C to 0x87); the
// keys go to the display as the server's key events of their symbols.
TEST_F(SendPanelWindow, FunctionKeysUpToF24SendTheirKeyCodes)
{
    LongFunctionRow keyboard;
    ASSERT_TRUE(keyboard.Ready()) << "the display's keymap has no F13 to F24";
    wxStyledTextCtrl* display = m_view->DisplayCtrl();
    Focus(display);
    const struct {
        int key;
        char byte;
    } cases[] = {{WXK_F14, '\x7d'}, {WXK_F1, '\x70'}, {WXK_F20, '\x83'}, {WXK_F12, '\x7b'}, {WXK_F13, '\x7c'},
                 {WXK_F15, '\x7e'}, {WXK_F16, '\x7f'}, {WXK_F17, '\x80'}, {WXK_F18, '\x81'}, {WXK_F19, '\x82'},
                 {WXK_F21, '\x84'}, {WXK_F22, '\x85'}, {WXK_F23, '\x86'}, {WXK_F24, '\x87'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key - WXK_F1 + 1);
        Key(c.key);
        EXPECT_EQ(ReceivedNext(1), std::string(1, c.byte));
    }
    EXPECT_TRUE(test::OnUi([&] { return display->GetText().empty(); }));
}

// Whether Num Lock is on, as the toolkit last heard from the display server; UI thread. Its key events come in
// order with the others, so after a key that was handled it is up to date.
bool NumLockOn()
{
    const auto call = [](const char* name) { return ::dlsym(RTLD_DEFAULT, name); };
    const auto display = reinterpret_cast<void* (*)()>(call("gdk_display_get_default"));
    const auto keymap = reinterpret_cast<void* (*)(void*)>(call("gdk_keymap_get_for_display"));
    const auto state = reinterpret_cast<int (*)(void*)>(call("gdk_keymap_get_num_lock_state"));
    return display && keymap && state && state(keymap(display())) != 0;
}

// The keypad's digit keys type their digits while Num Lock is on, beside the digit row and the keypad's
// operators; with it off they are the keypad's caret keys, which send nothing, but for the key codes of Insert
// (0) and Clear (5). The keys go to the display as
// the server's key events of the keypad's keys, which take their symbol from the lock. The lock keys themselves
// (Num Lock, Scroll Lock, Caps Lock) send nothing: the byte after them is the next key's. Each is left as found.
TEST_F(SendPanelWindow, KeypadDigitsTypeTheirDigitsWhileNumLockIsOn)
{
    wxStyledTextCtrl* display = m_view->DisplayCtrl();
    Focus(display);
    const bool wasOn = test::OnUi([] { return NumLockOn(); });
    const auto setNumLock = [&](bool on) {
        if (test::OnUi([] { return NumLockOn(); }) == on)
            return;
        Key(WXK_NUMLOCK);
        // The lock's state comes from the display server in an event of its own: waited for.
        ASSERT_TRUE(test::WaitUntil([on] { return NumLockOn() == on; }));
        Key('7');
        EXPECT_EQ(ReceivedNext(1), "7") << "Num Lock sent a byte of its own";
    };
    const int digits[] = {WXK_NUMPAD1, WXK_NUMPAD5, WXK_NUMPAD0, WXK_NUMPAD9, WXK_NUMPAD2,
                          WXK_NUMPAD3, WXK_NUMPAD4, WXK_NUMPAD6, WXK_NUMPAD7, WXK_NUMPAD8};
    const struct {
        bool numLock;
        std::string sent;  // by the ten keypad digits, then "1" of the digit row and keypad +
    } cases[] = {{true, "1509234678" "1+"}, {false, "\x0c-" "1+"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numLock ? "Num Lock on" : "Num Lock off");
        setNumLock(c.numLock);
        for (int key : digits)
            Key(key);
        Key('1');
        Key(WXK_NUMPAD_ADD);
        EXPECT_EQ(ReceivedNext(c.sent.size()), c.sent);
    }
    setNumLock(wasOn);
    // Scroll Lock and Caps Lock, each pressed twice to leave its lock as it was.
    for (int lockKey : {WXK_SCROLL, WXK_CAPITAL}) {
        SCOPED_TRACE(lockKey);
        Key(lockKey);
        Key(lockKey);
        Key('8');
        EXPECT_EQ(ReceivedNext(1), "8");
    }
    EXPECT_TRUE(test::OnUi([&] { return display->GetText().empty(); }));
}

// A text pasted into the command field with Ctrl+V is cut at the field's 1024 characters with a message; what
// the field held before stays, and the cut command goes out whole. One key too many adds nothing.
TEST_F(SendPanelWindow, LongPasteIntoTheCommandFieldIsCutAt1024WithAMessage)
{
    std::string pasted;
    for (int i = 0; pasted.size() < 1500; ++i)
        pasted += std::to_string(i % 10);
    ASSERT_TRUE(test::OnUi([&] {
        if (!wxTheClipboard->Open())
            return false;
        const bool set = wxTheClipboard->SetData(new wxTextDataObject(pasted));
        wxTheClipboard->Close();
        return set;
    }));
    TypeInto(m_panel->CommandField(), "AT+");
    Key(WXK_END);
    Key('v', wxMOD_CONTROL);
    const std::string expected = "AT+" + pasted.substr(0, CSendPanel::kCommandLimit - 3);
    ASSERT_TRUE(test::WaitUntil([&] { return FieldText() == expected; })) << FieldText().size();
    ASSERT_TRUE(test::WaitUntil([&] { return !Messages().empty(); }));
    EXPECT_EQ(Messages(), std::vector<std::string>{CSendPanel::kCommandCutText});
    Key(WXK_END);
    Type("Z");
    Key(WXK_RETURN);
    EXPECT_EQ(ReceivedNext(expected.size() + 2), expected + "\r\n");
    EXPECT_EQ(FieldText(), expected);
    EXPECT_EQ(Messages().size(), 1u);
}

// The periodic send, whose three controls the panel's layout keeps hidden: shown here as a layout that offered
// them would, then driven by clicks and keys. "Periodically" puts 1000 ms into the period and swaps the Send
// buttons; no period is refused with its message; a period repeats the command, holds the busy flag and locks
// the mode buttons until Stop; after Stop the single Send is back.
TEST_F(SendPanelWindow, PeriodicSendStartsRepeatsAndStops)
{
    test::OnUi([&] {
        for (int id : {CSendPanel::IDC_PERIODICALLY, CSendPanel::IDC_PERIOD, CSendPanel::IDC_PERIOD_UNIT})
            m_panel->FindWindow(id)->Show();
        m_panel->Layout();
        return true;
    });
    auto* period = static_cast<wxTextCtrl*>(Control(CSendPanel::IDC_PERIOD));
    TypeInto(m_panel->CommandField(), "AT");
    Click(CSendPanel::IDC_PERIODICALLY);
    ASSERT_TRUE(test::WaitUntil([&] { return Control(CSendPanel::IDC_PERIODIC_SEND)->IsShownOnScreen(); }));
    EXPECT_EQ(test::OnUi([&] { return period->GetValue().utf8_string(); }), "1000");
    EXPECT_FALSE(test::OnUi([&] { return Control(CSendPanel::IDC_SEND)->IsShown(); }));

    // An empty period: the message, nothing sent, nothing running.
    Focus(period);
    Key(WXK_END);
    for (int i = 0; i < 4; ++i)
        Key(WXK_BACK);
    ASSERT_TRUE(test::WaitUntil([&] { return period->IsEmpty(); }));
    Click(CSendPanel::IDC_PERIODIC_SEND);
    ASSERT_TRUE(test::WaitUntil([&] { return !Messages().empty(); }));
    EXPECT_EQ(Messages(), std::vector<std::string>{CSendPanel::kPeriodMissingText});
    EXPECT_FALSE(m_panel->Sending());
    EXPECT_EQ(m_busy.load(), 0);

    // 50 ms: the command goes out again and again while the button says Stop.
    TypeInto(period, "50");
    Click(CSendPanel::IDC_PERIODIC_SEND);
    ASSERT_TRUE(m_sim->WaitForReceived(m_taken + 12, 20000ms)) << "the command did not repeat";
    EXPECT_TRUE(test::OnUi([&] { return Control(CSendPanel::IDC_PERIODIC_SEND)->GetLabel() == "Stop"; }));
    EXPECT_EQ(m_busy.load(), 1);
    EXPECT_FALSE(test::OnUi([&] { return Control(CSendPanel::IDC_MODE_HEX)->IsEnabled(); }));

    Click(CSendPanel::IDC_PERIODIC_SEND);
    ASSERT_TRUE(test::WaitUntil([&] {
        return !m_panel->Sending() && Control(CSendPanel::IDC_PERIODIC_SEND)->GetLabel() == "Send";
    }));
    EXPECT_EQ(m_busy.load(), 0);
    EXPECT_TRUE(test::OnUi([&] { return Control(CSendPanel::IDC_MODE_HEX)->IsEnabled(); }));
    ASSERT_TRUE(m_port->Port().WaitWriteDone(20s));
    ASSERT_TRUE(test::WaitUntil([&] { return m_sim->LineQuiet(); }));
    // Everything the periodic send wrote, until its stop: the whole command, three times or more.
    const std::string sent = m_sim->Received().substr(m_taken);
    m_taken = m_sim->Received().size();
    EXPECT_GE(sent.size(), 12u);
    EXPECT_EQ(sent.size() % 4, 0u) << sent;
    for (std::size_t i = 0; i + 4 <= sent.size(); i += 4)
        EXPECT_EQ(sent.substr(i, 4), "AT\r\n");

    // Periodically off: the period empties and one click sends once.
    Click(CSendPanel::IDC_PERIODICALLY);
    ASSERT_TRUE(test::WaitUntil([&] { return Control(CSendPanel::IDC_SEND)->IsShownOnScreen(); }));
    EXPECT_TRUE(test::OnUi([&] { return period->IsEmpty(); }));
    Click(CSendPanel::IDC_SEND);
    EXPECT_EQ(ReceivedNext(4), "AT\r\n");
    ASSERT_TRUE(m_port->Port().WaitWriteDone(20s));
    ASSERT_TRUE(test::WaitUntil([&] { return m_sim->LineQuiet(); }));
    EXPECT_EQ(m_sim->Received().size(), m_taken) << "the periodic send went on after Stop";
    EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace
}  // namespace corv
