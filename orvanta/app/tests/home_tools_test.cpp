// Home's direct-send tools in the main window connected to the simulated module. The page keeps them hidden; the
// test shows them and uses them as a user would: a text line and a file go straight to the module's port, the
// file chosen in the program's file dialog, the hex demonstration and the call-notice test tell their results,
// and the hidden Open, Close and Button1 open and close the port and switch Open off.
#include "orvanta/app/tests/module_window.h"
#include "orvanta/core/serial_port.h"
#include "orvanta/core/ui/test_view2.h"
#include "platform/wx/file_dialog_language.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace corv::home_tools_test {
namespace {

namespace fs = std::filesystem;

std::string ViewText()
{
    return CallOnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); }).value_or("");
}

bool PortOpen()
{
    return test::OnUi([] { return g_pMainView && g_pMainView->SerialPort() != nullptr; });
}

TEST(HomeDirectSend, ToolsSendStraightToThePortAndTheTestButtonsOpenAndClose)
{
    test::ModuleWindow w(0);
    ASSERT_TRUE(w.ok());
    w.ChoosePage(PageKind::Home);
    CHomePanel* home = w.PageOf<CHomePage>(PageKind::Home)->Panel();
    wxWindow* tools = home->DirectSendTools();
    const auto find = [home](int id) { return test::OnUi([home, id] { return home->FindWindow(id); }); };
    EXPECT_FALSE(test::OnUi([tools] { return tools->IsShown(); })) << "the page keeps its tools hidden";
    for (int id : {CHomePanel::IDC_OPEN_PORT, CHomePanel::IDC_CLOSE_PORT, CHomePanel::IDC_BUTTON1,
                   CHomePanel::IDC_TEST_NOTICE})
        EXPECT_FALSE(test::OnUi([&] { return find(id)->IsShown(); })) << id;
    EXPECT_EQ(test::OnUi([&] { return find(CHomePanel::IDC_OPEN_PORT)->GetLabel().utf8_string(); }), "Open");
    EXPECT_EQ(test::OnUi([&] { return find(CHomePanel::IDC_CLOSE_PORT)->GetLabel().utf8_string(); }), "Close");

    // Shown here at the page's foot, below the SIM card's labels, with the hidden test buttons.
    test::OnUi([&] {
        for (int id : {CHomePanel::IDC_OPEN_PORT, CHomePanel::IDC_CLOSE_PORT, CHomePanel::IDC_BUTTON1,
                       CHomePanel::IDC_TEST_NOTICE})
            home->FindWindow(id)->Show();
        tools->Fit();
        tools->Move(8, home->GetClientSize().y - tools->GetSize().y - 4);
        tools->Show();
    });
    ASSERT_TRUE(test::WaitUntil([tools] { return tools->IsShownOnScreen(); }));
    ASSERT_TRUE(test::WaitForLayout(tools));
    const wxRect toolsRect = test::OnUi([tools] { return tools->GetRect(); });
    const wxRect iccid = test::OnUi([home] { return home->FindWindow(kHomeLabelIccid)->GetRect(); });
    ASSERT_GT(toolsRect.GetTop(), iccid.GetBottom()) << "the page has room for the tools below its labels";
    const wxSize page = test::OnUi([home] { return home->GetClientSize(); });
    ASSERT_LE(toolsRect.GetRight(), page.x) << "the tools fit the page's width " << page.x << ": " << toolsRect.width;

    auto* text = dynamic_cast<wxTextCtrl*>(find(CHomePanel::IDC_SEND_TEXT_EDIT));
    auto* crlf = dynamic_cast<wxCheckBox*>(find(CHomePanel::IDC_APPEND_CRLF));
    ASSERT_TRUE(text && crlf);
    // Every tool took the page's 9-point label font, one child after the other; without a font a child takes
    // the toolkit's default GUI font.
    for (wxWindow* child : test::OnUi([tools] { return tools->GetChildren(); }))
        EXPECT_EQ(test::OnUi([child] { return child->GetFont().GetPointSize(); }), 9);
    EXPECT_TRUE(test::OnUi([crlf] {
        const bool walked = SetChildFont(crlf, nullptr);
        const bool plain = crlf->GetFont() == wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        const wxFont label(wxFontInfo(9).Family(wxFONTFAMILY_SWISS));
        SetChildFont(crlf, &label);
        return walked && plain;
    }));

    // A line with CR LF, by Send and by Enter: the module takes it as a command, the data view shows it sent.
    ASSERT_TRUE(test::Click(crlf));
    ASSERT_TRUE(test::WaitUntil([crlf] { return crlf->GetValue(); }));
    ASSERT_TRUE(test::TypeInto(text, "AT+CSQ"));
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_SEND_TEXT)));
    ASSERT_TRUE(w.sim->WaitForCommands(1, 30s));
    EXPECT_EQ(w.sim->Commands(), std::vector<std::string>{"AT+CSQ"});
    EXPECT_TRUE(test::WaitUntil([] { return ViewText().find("AT+CSQ\r\n") != std::string::npos; })) << ViewText();
    ASSERT_TRUE(test::TypeInto(text, "ATI"));
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(w.sim->WaitForCommands(2, 30s));
    EXPECT_EQ(w.sim->Commands().back(), "ATI");

    // A file of 200 bytes (three pieces of 64 and one of 8), chosen in the program's file dialog.
    const fs::path file = test::TestOutputDir() / ("home-send-" + std::to_string(::getpid()) + ".bin");
    std::string data;
    for (int i = 0; i < 200; ++i)
        data += static_cast<char>('a' + i % 26);
    std::ofstream(file, std::ios::binary) << data;
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_BROWSE_FILE)));
    auto* chooser = test::WaitForModalOf<CFileDialog_language>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(test::TypeInto(test::OnUi([chooser] { return chooser->NameEdit(); }), file.string()));
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    auto* path = dynamic_cast<wxTextCtrl*>(find(CHomePanel::IDC_FILE_PATH));
    EXPECT_EQ(test::OnUi([path] { return path->GetValue().utf8_string(); }), file.string());
    EXPECT_EQ(test::OnUi([] { return test::App().m_registry.m_strSendFilePath; }), file.string());
    w.sim->ClearRecords();
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_SEND_FILE)));
    ASSERT_TRUE(w.sim->WaitForReceived(data.size(), 30s)) << w.sim->Received().size();
    EXPECT_EQ(w.sim->Received(), data);
    ASSERT_TRUE(test::WaitUntil([home] { return !home->SendingFile() && test::App().m_bBusy.load() == 0; }));

    // The hex demonstration: the hex of "ATI\r\n", then the text of "41 54 49 0D 0A"; a task's flag is kept.
    w.prompt.Clear();
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_HEX_DEMO)));
    ASSERT_TRUE(test::WaitUntil([&] { return w.prompt.Texts().size() == 2; }));
    EXPECT_EQ(w.prompt.Texts(), (std::vector<std::string>{"41 54 49 0d 0a ", "ATI\r\n"}));
    // Test: the number of the sample call notice.
    w.prompt.Clear();
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_TEST_NOTICE)));
    ASSERT_TRUE(test::WaitUntil([&] { return w.prompt.Texts().size() == 1; }));
    EXPECT_EQ(w.prompt.Texts().front(), "10086");

    // RTS with the port open keeps its tick (a pty has no modem lines to show it on).
    auto* rts = dynamic_cast<wxCheckBox*>(find(CHomePanel::IDC_RTS));
    ASSERT_TRUE(test::Click(rts));
    ASSERT_TRUE(test::WaitUntil([rts] { return rts->GetValue(); }));

    // Close while a task runs is refused; then it closes the port, and RTS without a port clears its tick.
    w.prompt.Clear();
    test::OnUi([] { test::App().m_bBusy = 1; });
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_CLOSE_PORT)));
    ASSERT_TRUE(test::WaitUntil([&] { return w.prompt.Texts().size() == 1; }));
    EXPECT_EQ(w.prompt.Texts().front(), "The task is underway!");
    EXPECT_TRUE(PortOpen());
    test::OnUi([] { test::App().m_bBusy = 0; });
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_CLOSE_PORT)));
    ASSERT_TRUE(test::WaitUntil([] { return !PortOpen(); }));
    EXPECT_TRUE(test::WaitUntil([&] { return find(CHomePanel::IDC_CONNECT)->IsShown(); }));
    ASSERT_TRUE(test::Click(rts));
    test::WaitForInputHandled();
    EXPECT_FALSE(test::OnUi([rts] { return rts->GetValue(); }));

    // Open: the stored port with a buffer of 512 bytes, and Open switched off; Close switches it on again,
    // Button1 off.
    wxWindow* open = find(CHomePanel::IDC_OPEN_PORT);
    ASSERT_TRUE(test::Click(open));
    ASSERT_TRUE(test::WaitUntil([] { return PortOpen(); }));
    EXPECT_EQ(test::OnUi([] { return g_pMainView->SerialPort()->m_nWriteBufferSize; }), 512);
    EXPECT_TRUE(test::WaitUntil([open] { return !open->IsEnabled(); }));
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_CLOSE_PORT)));
    ASSERT_TRUE(test::WaitUntil([open] { return !PortOpen() && open->IsEnabled(); }));
    ASSERT_TRUE(test::Click(find(CHomePanel::IDC_BUTTON1)));
    EXPECT_TRUE(test::WaitUntil([open] { return !open->IsEnabled(); }));
    EXPECT_FALSE(PortOpen());
    fs::remove(file);
}

}  // namespace
}  // namespace corv::home_tools_test
