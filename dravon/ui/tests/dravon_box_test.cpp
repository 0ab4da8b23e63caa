// Dravon's own message boxes, answered as a user answers them, while the server goes on underneath: a box runs
// an event loop of its own, and what the workers and the sockets hand in meanwhile must not change the row
// that the code which opened the box is working on. Logs that cannot be written open no box at all: serving
// never waits on one. The document keys (Ctrl+N, Ctrl+O, Ctrl+S) with their dialogs, the recent files and the
// pane keys, while a peer is served.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "dravon/server_settings.h"
#include "dravon/ui/dravon_prompt.h"
#include "dravon/ui/main_frame.h"
#include "dravon/ui/option_dlg.h"
#include "dravon/ui/pellam_view.h"

#include "platform/registry.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/testing/window_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace std::chrono;

namespace corv::dravon {
namespace {

using corv::test::OnUi;
using corv::test::WaitUntil;

// The program's message box, with each text kept for the test (on the UI thread).
class ShowingPrompt : public CDravonPrompt {
public:
    std::vector<std::string> texts;
    void MessageBox(const std::string& text) override
    {
        texts.push_back(text);
        DefaultPrompt().MessageBox(text);
    }
};

// A UDP socket of the test's own on 127.0.0.1 that sends datagrams to the server's port.
class UdpPeer {
public:
    explicit UdpPeer(int port) : m_fd(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(static_cast<std::uint16_t>(port));
        sockaddr_in local = m_to;
        local.sin_port = 0;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~UdpPeer() { ::close(m_fd); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    void Send(const std::string& data) const
    {
        ASSERT_EQ(::sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to),
                  static_cast<ssize_t>(data.size()));
    }
    std::string PortText() const
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        return std::to_string(ntohs(local.sin_port));
    }

private:
    int m_fd;
    sockaddr_in m_to{};
};

class DravonBoxes : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!frame)
            return;
        // The log folder writable again, and a box left open answered, so the window closes without one.
        const std::filesystem::path logs = dir.Path() / "Server_Log";
        if (std::filesystem::is_regular_file(logs)) {
            std::filesystem::remove(logs);
            std::filesystem::create_directory(logs);
        }
        while (corv::test::ShownModal())
            corv::test::CloseModalByKey(WXK_RETURN);
        wxWindow* gone = frame;
        OnUi([&] { frame->Close(true); });
        WaitUntil([gone] { return !wxTopLevelWindows.Find(gone); });
    }

    // Only UDP on 127.0.0.1, with a peer dropped after one second of silence; the window shown, the server
    // started by its button.
    void StartUdpServer()
    {
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        s.tcpEnable = false;
        s.udpEnable = true;
        s.udpTimeOut = 1;
        ASSERT_NO_FATAL_FAILURE(OpenWindow(s));
        ASSERT_TRUE(corv::test::Click(view->StartButton()));
        ASSERT_TRUE(WaitUntil([&] { return view->Core().Running(); }));
    }

    // The window shown with these settings in its Config.ini.
    void OpenWindow(const OptionSettings& s)
    {
        ASSERT_TRUE(SaveSettings(CIniFile((dir.Path() / "Config.ini").string()), s));
        ASSERT_TRUE(OnUi([&] {
            frame = new CMainFrame(dir.Path(), prompt, corv::Registry::AtPath(RegistryFile()));
            view = frame->View();
            frame->Show();
            frame->Raise();
        }));
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
    }

    std::filesystem::path RegistryFile() const { return dir.Path() / "registry.ini"; }

    std::string Cell(long row, int column)
    {
        return OnUi([&] { return view->List()->GetItemText(row, column).utf8_string(); });
    }
    std::string StatusLine()
    {
        return OnUi([&] { return view->StatusLine()->GetValue().utf8_string(); });
    }

    corv::test::TempDir dir;
    ShowingPrompt prompt;
    CMainFrame* frame = nullptr;
    CPellamView* view = nullptr;
};

// The log folder cannot be written: it is told once, at the top of the panes, with the folder and reason, and no
// box waits for an answer while peers come and go. The idle-peer expiry drops the first peer; the second
// peer's datagram lands in its own row.
TEST_F(DravonBoxes, UnwritableLogsAreToldOnceInThePanesWhilePeersComeAndGo)
{
    corv::test::ShownModal();  // modal dialogs are counted from here on
    ASSERT_NO_FATAL_FAILURE(StartUdpServer());
    const int port = OnUi([&] { return view->Core().UdpPort(); });
    const std::filesystem::path logs = dir.Path() / "Server_Log";
    std::filesystem::remove_all(logs);
    corv::test::WriteFile(logs, "a file where the folder was");

    UdpPeer first(port);
    first.Send("a");
    ASSERT_TRUE(WaitUntil([&] { return view->Core().Table().Rows() == 1 && view->Core().Table()[0].bytesReceived == 1; }));
    UdpPeer second(port);
    second.Send("bc");
    ASSERT_TRUE(WaitUntil([&] { return view->List()->GetItemCount() == 1 && view->Core().Table().Rows() == 1 &&
                                       view->Core().Table()[0].id == 2; }, 60s));
    EXPECT_EQ(Cell(0, 0), " 2");
    EXPECT_EQ(Cell(0, 2), second.PortText());
    const std::string disconnected = "Disconnect ID: 1 127.0.0.1:" + first.PortText() + " Success";
    EXPECT_TRUE(WaitUntil([&] { return StatusLine() == disconnected; })) << StatusLine();
    OnUi([&] {
        const SOCKET_HANDLE_INFO& e = view->Core().Table()[0];
        EXPECT_EQ(e.id, 2);
        EXPECT_EQ(e.portText, second.PortText());
        EXPECT_EQ(e.bytesReceived, 2);
        ASSERT_EQ(e.recentCount, 1);
        EXPECT_NE(e.recent[0].Chars().find("]-[2]:bc"), std::string::npos) << e.recent[0].Chars();
        const SOCKET_HANDLE_INFO& freed = view->Core().Table()[1];
        EXPECT_TRUE(freed.IsFree());
        EXPECT_EQ(freed.recentCount, 0) << "nothing of the second peer was kept in the freed entry";
        EXPECT_EQ(freed.bytesReceived, 0);
    });

    // Three Login and Logout lines met the folder; the panes say it once, at their top, with the file and the
    // reason (not the file's own "Not a directory"), and no box came.
    const std::string told = "Open User LOG File Error! " +
                             OnUi([&] { return view->Core().Logs().UserLogPath().string(); }) +
                             ": cannot open: its folder is not a folder";
    // (The hidden hex pane takes the same once it is chosen.)
    const auto toldOnceAtTheTop = [&] {
        for (wxTextCtrl* pane : {view->CharPane()}) {
            std::string text;
            EXPECT_TRUE(WaitUntil([&] {
                text = pane->GetValue().utf8_string();
                return text.find(told) != std::string::npos;
            })) << text;
            EXPECT_EQ(text.rfind(told, 0), 0u) << text;
            EXPECT_EQ(text.find("LOG File Error!"), text.rfind("LOG File Error!")) << text;
        }
    };
    toldOnceAtTheTop();
    // End Server empties the panes: the line stays at their top, once.
    ASSERT_TRUE(corv::test::Click(view->StartButton()));
    ASSERT_TRUE(WaitUntil([&] { return !view->Core().Running(); }));
    toldOnceAtTheTop();
    EXPECT_EQ(corv::test::ShownModal(), nullptr);
    EXPECT_EQ(OnUi([&] { return prompt.texts; }), std::vector<std::string>{});
}

// Config > Option when the settings file takes nothing (a device in its place, which no user, root included,
// can make it replace): OK says so with the file and the reason and that the choice was not kept, and the
// choice holds for this run: Start Server serves it and the dialog shows it again.
TEST_F(DravonBoxes, OptionsTheSettingsFileDidNotTakeHoldForThisRunAndAreToldNotKept)
{
    corv::test::ShownModal();
    OptionSettings s;
    s.ip = {127, 0, 0, 1};
    ASSERT_NO_FATAL_FAILURE(OpenWindow(s));
    const std::filesystem::path config = dir.Path() / "Config.ini";
    std::filesystem::remove(config);
    std::filesystem::create_symlink("/dev/full", config);
    const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        ::close(fd);
        return static_cast<int>(ntohs(local.sin_port));
    }();

    const auto chooseOption = [&] {
        OnUi([&] { frame->Raise(); });
        ASSERT_TRUE(corv::test::MovePointerTo(OnUi([&] { return corv::test::ScreenCentre(view->StatusLine()); })));
        ASSERT_TRUE(corv::test::ChooseMenuCommandByKeys(0));  // Config > Option
    };
    ASSERT_NO_FATAL_FAILURE(chooseOption());
    auto* dialog = dynamic_cast<COptionDlg*>(corv::test::WaitForModal());
    ASSERT_NE(dialog, nullptr);
    OnUi([&] { dialog->Raise(); });  // what a window manager does for a new dialog: it gets the keyboard
    ASSERT_TRUE(WaitUntil([&] { return dialog->IsActive(); }));
    ASSERT_TRUE(corv::test::Click(dialog->TcpEnable()));
    ASSERT_TRUE(corv::test::TypeInto(dialog->TcpPort(), std::to_string(port)));
    ASSERT_TRUE(corv::test::CloseModalByButton(wxID_OK));
    const std::string said = corv::test::AnswerMessageBoxByKey();
    EXPECT_EQ(said.rfind("Save " + config.string() + " Fail! ", 0), 0u) << said;
    EXPECT_NE(said.find(config.string() + " is a device"), std::string::npos) << said;
    EXPECT_NE(said.find("they were not kept"), std::string::npos) << said;
    // One fault, one message: the pass that follows reads the file again, which it refuses too, and says
    // nothing more; Start clicked at once is taken by the window, not by a second box, and serves the choice.
    ASSERT_TRUE(corv::test::Click(view->StartButton()));
    ASSERT_TRUE(WaitUntil([&] { return view->Core().Running(); })) << corv::test::ModalMessage();
    EXPECT_EQ(OnUi([&] { return view->ServerStatus()->GetValue().utf8_string(); }), "TCP");
    EXPECT_EQ(OnUi([&] { return view->Core().TcpConfig().port; }), port);
    EXPECT_EQ(corv::test::ShownModal(), nullptr) << corv::test::ModalMessage();
    EXPECT_EQ(OnUi([&] { return prompt.texts.size(); }), 1u);
    ASSERT_TRUE(corv::test::Click(view->StartButton()));
    ASSERT_TRUE(WaitUntil([&] { return !view->Core().Running(); }));

    // The dialog opens with the choice; Escape leaves it as it is.
    ASSERT_NO_FATAL_FAILURE(chooseOption());
    dialog = dynamic_cast<COptionDlg*>(corv::test::WaitForModal());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(OnUi([&] { return dialog->TcpEnable()->GetValue(); }));
    EXPECT_EQ(OnUi([&] { return dialog->TcpPort()->GetValue().utf8_string(); }), std::to_string(port));
    ASSERT_TRUE(corv::test::CloseModalByKey(WXK_ESCAPE));
}

// A Config.ini that serves neither protocol: Start Server opens nothing and says where the choice is made; the
// button stays "Start Server" and Option stays offered.
TEST_F(DravonBoxes, StartWithNeitherProtocolEnabledSaysWhy)
{
    corv::test::ShownModal();
    OptionSettings s;
    s.ip = {127, 0, 0, 1};
    ASSERT_NO_FATAL_FAILURE(OpenWindow(s));
    ASSERT_TRUE(corv::test::Click(view->StartButton()));
    EXPECT_EQ(corv::test::AnswerMessageBoxByKey(), "Neither TCP nor UDP is enabled!\nChoose them in Config > Option.");
    EXPECT_FALSE(OnUi([&] { return view->Core().Running(); }));
    EXPECT_EQ(OnUi([&] { return view->StartButton()->GetLabel().utf8_string(); }), "Start Server");
}

// The file dialog that a document key opened, its name typed as a user types it; Return chooses it.
corv::CFileChooserDialog* ChooseInDialog(const std::string& caption, const std::filesystem::path& file)
{
    auto* dialog = corv::test::WaitForModalOf<corv::CFileChooserDialog>();
    if (!dialog)
        return nullptr;
    EXPECT_EQ(OnUi([&] { return dialog->GetTitle().utf8_string(); }), caption);
    EXPECT_TRUE(corv::test::TypeInto(dialog->NameEdit(), file.string()));
    EXPECT_TRUE(corv::test::Key(WXK_RETURN));
    return dialog;
}

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Ctrl+N, Ctrl+O and Ctrl+S act on the document, which holds no data, while a peer is served: the server, its
// peer, its panes and its logs go on through all of them. Opening reads nothing and changes nothing of the file;
// Save of a document that has its file leaves that file alone; Save of an untitled one asks before it replaces
// a file (Escape keeps it) and writes an empty file. The title follows the document; the files opened and
// saved lead the recent-file list, four at most, kept in the profile. F6 and Shift+F6 leave the focus where it
// is: the frame has one pane.
TEST_F(DravonBoxes, DocumentKeysRecentFilesAndPaneKeysLeaveTheServerServing)
{
    corv::test::ShownModal();
    corv::Registry profile = corv::Registry::AtPath(RegistryFile());
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(profile.WriteString("Recent File List", "File" + std::to_string(i), "/old/" + std::to_string(i)));
    OptionSettings s;
    s.ip = {127, 0, 0, 1};
    s.tcpEnable = false;
    s.udpEnable = true;
    s.udpTimeOut = 600;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(s));
    EXPECT_EQ(OnUi([&] { return frame->GetTitle().utf8_string(); }), "Dravon_V1.0");
    ASSERT_TRUE(corv::test::Click(view->StartButton()));
    ASSERT_TRUE(WaitUntil([&] { return view->Core().Running(); }));
    UdpPeer peer(OnUi([&] { return view->Core().UdpPort(); }));
    peer.Send("first");
    ASSERT_TRUE(WaitUntil([&] { return view->CharPane()->GetValue().Contains("first"); }));
    const std::string userLog = OnUi([&] { return view->Core().Logs().UserLogPath().string(); });
    const std::string panes = OnUi([&] { return view->CharPane()->GetValue().utf8_string(); });

    const std::filesystem::path opened = dir.Path() / "opened.bin";
    corv::test::WriteFile(opened, "bytes the document never reads");
    const std::filesystem::path kept = dir.Path() / "kept.txt";
    corv::test::WriteFile(kept, "a file the user keeps");
    const std::filesystem::path saved = dir.Path() / "saved.doc";
    const auto title = [&] { return OnUi([&] { return frame->GetTitle().utf8_string(); }); };
    const auto recent = [&] { return OnUi([&] { return frame->RecentFiles().Entries(); }); };

    // The window's keys reach the frame from the Start/End Server button just clicked, as from anywhere: New
    // here, Save's dialog, which Escape closes.
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == view->StartButton(); }));
    ASSERT_TRUE(corv::test::Key('N', wxMOD_CONTROL));
    EXPECT_TRUE(WaitUntil([&] { return frame->GetTitle() == "Untitled - Dravon_V1.0"; })) << title();
    ASSERT_TRUE(corv::test::Key('S', wxMOD_CONTROL));
    ASSERT_TRUE(corv::test::WaitForModal());
    corv::test::CloseModalByKey(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return corv::test::ShownModal() == nullptr; }));
    OnUi([&] { frame->SetTitle("Dravon_V1.0"); });

    ASSERT_TRUE(corv::test::ClickAndType(view->ManualData(), "typed"));
    ASSERT_TRUE(corv::test::Key('N', wxMOD_CONTROL));
    EXPECT_TRUE(WaitUntil([&] { return frame->GetTitle() == "Untitled - Dravon_V1.0"; })) << title();

    // Open: the file becomes the document and the first recent file; the fourth old entry drops out.
    ASSERT_TRUE(corv::test::Key('O', wxMOD_CONTROL));
    ASSERT_TRUE(ChooseInDialog("Open", opened));
    ASSERT_TRUE(WaitUntil([&] { return corv::test::ShownModal() == nullptr; }));
    EXPECT_EQ(title(), "opened.bin - Dravon_V1.0");
    EXPECT_EQ(recent(), (std::vector<std::string>{opened.string(), "/old/1", "/old/2", "/old/3"}));
    EXPECT_EQ(ReadAll(opened), "bytes the document never reads");

    // Save of the opened document writes nothing over the file it never read.
    ASSERT_TRUE(corv::test::Key('S', wxMOD_CONTROL));
    EXPECT_EQ(corv::test::ShownModal(), nullptr);
    EXPECT_EQ(ReadAll(opened), "bytes the document never reads");

    // New, then Save: the dialog asks before it replaces a file, Escape answers No and the dialog stays for
    // another name; a new name gets the document's empty content.
    ASSERT_TRUE(corv::test::Key('N', wxMOD_CONTROL));
    EXPECT_TRUE(WaitUntil([&] { return frame->GetTitle() == "Untitled - Dravon_V1.0"; })) << title();
    ASSERT_TRUE(corv::test::Key('S', wxMOD_CONTROL));
    corv::CFileChooserDialog* dialog = ChooseInDialog("Save as", kept);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(corv::test::AnswerMessageBoxByKey(WXK_ESCAPE), kept.string() + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(corv::test::WaitForModal(), dialog);
    ASSERT_TRUE(ChooseInDialog("Save as", saved));
    ASSERT_TRUE(WaitUntil([&] { return corv::test::ShownModal() == nullptr; }));
    EXPECT_EQ(ReadAll(kept), "a file the user keeps");
    EXPECT_TRUE(std::filesystem::is_regular_file(saved));
    EXPECT_EQ(ReadAll(saved), "");
    EXPECT_EQ(title(), "saved.doc - Dravon_V1.0");

    // Opening a file of the list again moves it to the front, once.
    ASSERT_TRUE(corv::test::Key('O', wxMOD_CONTROL));
    ASSERT_TRUE(ChooseInDialog("Open", opened));
    ASSERT_TRUE(WaitUntil([&] { return corv::test::ShownModal() == nullptr; }));
    const std::vector<std::string> expected{opened.string(), saved.string(), "/old/1", "/old/2"};
    EXPECT_EQ(recent(), expected);
    EXPECT_EQ(CRecentFileList(corv::Registry::AtPath(RegistryFile())).Entries(), expected) << "kept in the profile";

    // The pane keys: the focus stays in the edit, which takes nothing of them.
    ASSERT_TRUE(corv::test::ClickAndType(view->ManualData(), ""));
    const std::string typed = OnUi([&] { return view->ManualData()->GetValue().utf8_string(); });
    EXPECT_NE(typed.find("typed"), std::string::npos) << typed;
    for (int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
        ASSERT_TRUE(corv::test::Key(WXK_F6, modifiers));
        EXPECT_EQ(OnUi([&] { return wxWindow::FindFocus() == view->ManualData(); }), true) << modifiers;
        EXPECT_EQ(OnUi([&] { return view->ManualData()->GetValue().utf8_string(); }), typed) << modifiers;
    }

    // Undo in each data edit gives back its last step, and Undo again puts the step back: typed keys (undone
    // by Ctrl+Z, put back by Alt+Backspace), a cut and a paste (the other way round).
    const struct {
        const char* name;
        wxTextCtrl* (CPellamView::*edit)() const;
    } edits[] = {
        {"auto send data 1028", &CPellamView::AutoData}, {"manual send data 1026", &CPellamView::ManualData},
        {"auto reply data 1034", &CPellamView::ReplyData}, {"interval 1016", &CPellamView::Interval},
        {"run times 1019", &CPellamView::RunTimes},
    };
    for (const auto& row : edits) {
        wxTextCtrl* edit = OnUi([&] { return (view->*row.edit)(); });
        const auto text = [&] { return OnUi([&] { return edit->GetValue().utf8_string(); }); };
        ASSERT_TRUE(corv::test::Click(edit));
        ASSERT_TRUE(WaitUntil([&] { return edit->HasFocus(); })) << row.name;
        const std::string before = text();
        ASSERT_TRUE(corv::test::Key(WXK_END, wxMOD_CONTROL));
        ASSERT_TRUE(corv::test::Type("47"));
        const std::string typed = before + "47";
        EXPECT_TRUE(WaitUntil([&] { return text() == typed; })) << row.name << ": " << text();
        ASSERT_TRUE(corv::test::Key('Z', wxMOD_CONTROL));
        EXPECT_TRUE(WaitUntil([&] { return text() == before; })) << row.name << ": " << text();
        ASSERT_TRUE(corv::test::Key(WXK_BACK, wxMOD_ALT));
        EXPECT_TRUE(WaitUntil([&] { return text() == typed; })) << row.name << ": " << text();
        // Cut all of it, then paste it back twice: Undo takes the second paste off, then puts it back.
        ASSERT_TRUE(corv::test::Key('A', wxMOD_CONTROL));
        ASSERT_TRUE(corv::test::Key('X', wxMOD_CONTROL));
        EXPECT_TRUE(WaitUntil([&] { return text().empty(); })) << row.name << ": " << text();
        ASSERT_TRUE(corv::test::Key(WXK_BACK, wxMOD_ALT));
        EXPECT_TRUE(WaitUntil([&] { return text() == typed; })) << row.name << ": " << text();
        ASSERT_TRUE(corv::test::Key(WXK_INSERT, wxMOD_SHIFT));
        EXPECT_TRUE(WaitUntil([&] { return text() == typed + typed; })) << row.name << ": " << text();
        ASSERT_TRUE(corv::test::Key('Z', wxMOD_CONTROL));
        EXPECT_TRUE(WaitUntil([&] { return text() == typed; })) << row.name << ": " << text();
        ASSERT_TRUE(corv::test::Key('Z', wxMOD_CONTROL));
        EXPECT_TRUE(WaitUntil([&] { return text() == typed + typed; })) << row.name << ": " << text();
        OnUi([&] { edit->ChangeValue(wxString::FromUTF8(before)); });
    }

    // The server went on through it all, with the same peer, panes and logs.
    peer.Send("second");
    ASSERT_TRUE(WaitUntil([&] { return view->CharPane()->GetValue().Contains("second"); }));
    OnUi([&] {
        EXPECT_TRUE(view->Core().Running());
        EXPECT_EQ(view->List()->GetItemCount(), 1);
        EXPECT_EQ(view->Core().Logs().UserLogPath().string(), userLog);
        EXPECT_EQ(view->CharPane()->GetValue().utf8_string().rfind(panes, 0), 0u) << "the panes kept what they showed";
    });
    EXPECT_EQ(OnUi([&] { return prompt.texts; }), std::vector<std::string>{});
}

// A save that cannot create its file (a folder no one may create files in, root included) says so with the
// file and the reason, and the document stays untitled. A profile that takes nothing (a folder where its file
// should be) is told once, with the reason, and the file saved or opened is the document all the same.
TEST_F(DravonBoxes, ASaveThatFailsAndAProfileThatTakesNothingSayWhy)
{
    corv::test::ShownModal();
    std::filesystem::create_directory(RegistryFile());
    OptionSettings s;
    s.ip = {127, 0, 0, 1};
    ASSERT_NO_FATAL_FAILURE(OpenWindow(s));
    const auto title = [&] { return OnUi([&] { return frame->GetTitle().utf8_string(); }); };
    const std::filesystem::path target = "/proc/dravon-save-" + std::to_string(::getpid());
    ASSERT_TRUE(corv::test::ClickAndType(view->ManualData(), ""));
    ASSERT_TRUE(corv::test::Key('S', wxMOD_CONTROL));
    ASSERT_TRUE(ChooseInDialog("Save as", target));
    const std::string failed = corv::test::AnswerMessageBoxByKey();
    EXPECT_EQ(failed.rfind("Failed to save document.\n" + target.string() + " was not saved (", 0), 0u) << failed;
    EXPECT_NE(failed.find("No such file or directory"), std::string::npos) << failed;
    EXPECT_EQ(title(), "Dravon_V1.0");
    EXPECT_TRUE(OnUi([&] { return frame->Document().PathName().empty(); }));

    const std::filesystem::path saved = dir.Path() / "saved.doc";
    ASSERT_TRUE(corv::test::Key('S', wxMOD_CONTROL));
    ASSERT_TRUE(ChooseInDialog("Save as", saved));
    const std::string notKept = corv::test::AnswerMessageBoxByKey();
    EXPECT_EQ(notKept.rfind("The recent-file list is not kept: " + RegistryFile().string(), 0), 0u) << notKept;
    EXPECT_NE(notKept.find("a folder"), std::string::npos) << notKept;
    EXPECT_EQ(title(), "saved.doc - Dravon_V1.0");
    EXPECT_EQ(ReadAll(saved), "");
    // The same outage is not told again.
    ASSERT_TRUE(corv::test::Key('O', wxMOD_CONTROL));
    ASSERT_TRUE(ChooseInDialog("Open", saved));
    ASSERT_TRUE(WaitUntil([&] { return corv::test::ShownModal() == nullptr; }));
    EXPECT_EQ(OnUi([&] { return prompt.texts; }), (std::vector<std::string>{failed, notKept}));
    EXPECT_TRUE(std::filesystem::is_directory(RegistryFile()));
}

}  // namespace
}  // namespace corv::dravon

int main(int argc, char** argv)
{
    return corv::test::RunWindowTests(argc, argv);
}
