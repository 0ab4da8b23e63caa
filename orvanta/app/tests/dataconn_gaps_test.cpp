// The data pages' pieces that a user seldom or never reaches, in the main window against the simulated module:
// the PPP page's hidden controls (Stop ends a dial that waits, the two mode radios, the check box and its
// edit) and those of the TCP/UDP page; the PPP page's port boxes on Send; every page's Save Setting with its
// folder on a full disk.
#include "orvanta/app/pages/atcommand_pages.h"
#include "orvanta/app/pages/cell_locator_page.h"
#include "orvanta/app/pages/mms_page.h"
#include "orvanta/app/pages/ppp_page.h"
#include "orvanta/app/pages/tcpudp_page.h"
#include "orvanta/app/tests/full_param_disk.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/page_tab_ctrl.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/dataconn/ui/ppp_panel.h"
#include "orvanta/dataconn/ui/tcpudp_panel.h"
#include "orvanta/databases/ui/script_panel.h"
#include "platform/wx/file_dialog_language.h"
#include "orvanta/positioning/ui/map_dlg.h"
#include "tools/modem-sim/ppp_peer.h"
#include "tools/modem-sim/tcpip_module.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace corv {
namespace {

std::string DataView()
{
    return test::OnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); });
}

// Shows a control the page keeps hidden, so that the pointer can reach it, and waits until it is on screen.
wxWindow* ShowHidden(wxWindow* page, int id)
{
    wxWindow* w = test::OnUi([page, id] {
        wxWindow* found = page->FindWindow(id);
        if (found) {
            found->Show();
            page->Layout();
        }
        return found;
    });
    EXPECT_NE(w, nullptr) << id;
    EXPECT_TRUE(w && test::WaitUntil([w] { return w->IsShownOnScreen(); })) << id;
    EXPECT_TRUE(test::WaitForLayout(wxGetTopLevelParent(page)));
    return w;
}

struct HiddenControl {
    int id;
    const char* text;
};

void ExpectHidden(wxWindow* page, const std::vector<HiddenControl>& controls)
{
    for (const HiddenControl& c : controls) {
        const auto [exists, shown, text] = test::OnUi([page, c] {
            wxWindow* w = page->FindWindow(c.id);
            return std::make_tuple(w != nullptr, w && w->IsShown(), w ? w->GetLabel().utf8_string() : std::string());
        });
        EXPECT_TRUE(exists) << c.id;
        EXPECT_FALSE(shown) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
}

TEST(PppPageHidden, StopModesAndTheCheckBoxDoWhatTheirHandlersSay)
{
    modemsim::PppPeerScript script;
    script.ipcpAnswer = modemsim::PppPeerScript::IpcpAnswer::None;  // the dial waits in IPCP
    modemsim::PppPeer peer(script);
    test::ModuleWindow window(1, 0, [&peer](modemsim::ModemSim& sim) { peer.Install(sim); });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    using P = CPppDialPanel;
    ExpectHidden(panel, {{P::IDC_STOP, "Stop"}, {P::IDC_DATA_MODE, "Data mode"}, {P::IDC_COMMAND_MODE, "command mode"},
                         {P::IDC_SHOW_EDIT, ""}, {P::IDC_SHOWN_EDIT, ""}, {P::IDC_SELECT_APN, ""},
                         {P::IDC_RADIO_PAP, "PAP"}, {P::IDC_RADIO_CHAP, "CHAP"}, {P::IDC_RADIO_AUTO, "AUTO"},
                         {P::IDC_JUMP_AUTH, "Jump Autentication"}});
    auto& app = test::App();
    wxWindow* dial = test::OnUi([panel] { return panel->FindWindow(P::IDC_DIAL); });

    // Stop ends the dial that waits for the peer's IPCP answer: no message, the page closed, the flags clear.
    ASSERT_TRUE(test::Click(dial));
    ASSERT_TRUE(test::WaitUntil([] { return DataView().find("negotiation in NCP") != std::string::npos; }))
        << DataView();
    ASSERT_EQ(app.m_bBusy.load(), 1);
    ASSERT_TRUE(test::Click(ShowHidden(panel, P::IDC_STOP)));
    ASSERT_TRUE(test::WaitUntil([&] { return dial->IsEnabled() && app.m_bBusy.load() == 0 && !panel->WorkerRunning(); }));
    EXPECT_EQ(app.m_bPppOnline.load(), 0);
    EXPECT_EQ(test::OnUi([] { return test::ShownModal(); }), nullptr);
    EXPECT_FALSE(test::OnUi([panel] { return panel->FindWindow(P::IDC_TERMINATE)->IsEnabled(); }));

    // The module is back in command mode once the dial's clean-up ran; the radios send as they stand.
    ASSERT_TRUE(test::WaitUntil([&] { return !peer.InDataMode(); }));
    window.sim->ClearRecords();
    ASSERT_TRUE(test::Click(ShowHidden(panel, P::IDC_COMMAND_MODE)));
    ASSERT_TRUE(test::WaitUntil([&] { return window.sim->Received().find("+++") != std::string::npos; }))
        << window.sim->Received();
    EXPECT_EQ(window.sim->Received().find("+++\r"), std::string::npos) << "no line end after +++";
    ASSERT_TRUE(test::Click(ShowHidden(panel, P::IDC_DATA_MODE)));
    ASSERT_TRUE(test::WaitUntil([&] { return window.sim->Received().find("ATO0\r\n") != std::string::npos; }))
        << window.sim->Received();

    // The check box, ticked from the start, hides its edit when unticked and shows it when ticked.
    auto* box = dynamic_cast<wxCheckBox*>(ShowHidden(panel, P::IDC_SHOW_EDIT));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(test::OnUi([box] { return box->GetValue(); }));
    wxWindow* edit = test::OnUi([panel] { return panel->FindWindow(P::IDC_SHOWN_EDIT); });
    ASSERT_TRUE(test::Click(box));
    ASSERT_TRUE(test::WaitUntil([box] { return !box->GetValue(); }));
    EXPECT_FALSE(test::OnUi([edit] { return edit->IsShown(); }));
    ASSERT_TRUE(test::Click(box));
    ASSERT_TRUE(test::WaitUntil([box, edit] { return box->GetValue() && edit->IsShown(); }));
}

// The page host's map dialog: there from the host's start, never shown, gone with the host.
TEST(PageHostMapDialog, IsMadeWithTheHostNeverShownAndGoneWithIt)
{
    test::ModuleWindow window(1);
    ASSERT_TRUE(window.ok());
    CMapDlg* dialog = test::OnUi([] { return g_pMainView ? g_pMainView->MapDialog() : nullptr; });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(test::OnUi([] { return test::FindTopLevel<CMapDlg>(); }), dialog);
    // Every page shown once: none opens it.
    for (PageKind page : {PageKind::CellLocator, PageKind::Gnss, PageKind::Home})
        window.ChoosePage(page);
    EXPECT_FALSE(test::OnUi([dialog] { return dialog->IsShown(); }));
    window.CloseFrame();
    EXPECT_TRUE(test::WaitUntil([] { return test::OnUi([] { return test::FindTopLevel<CMapDlg>() == nullptr; }); }));
}

TEST(TcpUdpPageHidden, TheRecommendedApnButtonActAndTheLabelExistHidden)
{
    auto module = std::make_unique<modemsim::TcpIpModule>(1);
    test::ModuleWindow window(1, 0, [&module](modemsim::ModemSim& sim) { module->Install(sim); });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::TcpUdp);
    CTcpUdpPanel* panel = window.PageOf<CTcpUdpPage>(PageKind::TcpUdp)->Panel();
    using P = CTcpUdpPanel;
    ExpectHidden(panel, {{P::IDC_SELECT_APN, ""}, {P::IDC_ACT, "Act"}, {P::IDC_HIDDEN_LABEL, ""}});
    // Shown, they do nothing: a click on Act starts no task and sends nothing.
    window.sim->ClearRecords();
    ASSERT_TRUE(test::Click(ShowHidden(panel, P::IDC_ACT)));
    ASSERT_TRUE(test::Click(ShowHidden(panel, P::IDC_SELECT_APN)));
    ASSERT_TRUE(test::OnUi([] { return true; }));
    EXPECT_EQ(test::App().m_bBusy.load(), 0);
    EXPECT_TRUE(window.sim->Commands().empty());
    window.CloseFrame();
    module.reset();
}

// A port number that two octets cannot hold is refused with its message; letters never reach the boxes.
TEST(PppPagePorts, SendRefusesAPortAboveTwoOctetsAndTheBoxesHoldDigitsOnly)
{
    modemsim::PppPeer peer(modemsim::PppPeerScript{});
    test::ModuleWindow window(1, 0, [&peer](modemsim::ModemSim& sim) { peer.Install(sim); });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    using P = CPppDialPanel;
    auto find = [panel](int id) { return test::OnUi([panel, id] { return panel->FindWindow(id); }); };
    wxWindow* terminate = find(P::IDC_TERMINATE);
    ASSERT_TRUE(test::Click(find(P::IDC_DIAL)));
    ASSERT_TRUE(test::WaitUntil([&] { return terminate->IsEnabled(); }));

    ASSERT_TRUE(test::ClickAt(test::OnUi([panel] {
        const auto& t = panel->Tabs()->Tabs()[2];
        return panel->Tabs()->ClientToScreen(wxPoint((t.left + t.right) / 2, (t.top + t.bottom) / 2));
    })));
    auto* destPort = dynamic_cast<wxTextCtrl*>(find(P::IDC_DEST_PORT));
    auto* data = dynamic_cast<wxTextCtrl*>(find(P::IDC_SEND_DATA));
    ASSERT_TRUE(test::WaitUntil([&] { return destPort->IsShownOnScreen(); }));
    ASSERT_TRUE(test::TypeInto(data, "abc"));
    // A minus sign and letters typed into the box are refused by the keys; the digits go in.
    ASSERT_TRUE(test::ClickAndType(destPort, "-1x"));
    ASSERT_TRUE(test::WaitUntil([&] { return destPort->GetValue() == "60041" || destPort->GetValue() == "16004"; }))
        << destPort->GetValue();
    ASSERT_TRUE(test::TypeInto(destPort, "99999"));
    ASSERT_TRUE(test::Click(find(P::IDC_SEND)));
    ASSERT_NE(test::WaitForModal(), nullptr);
    EXPECT_EQ(test::ModalMessage(), "Please input a port number from 0 to 65535!");
    EXPECT_TRUE(test::CloseModalByKey(WXK_RETURN));
    EXPECT_TRUE(peer.Datagrams().empty());
    ASSERT_TRUE(test::TypeInto(destPort, "65535"));
    ASSERT_TRUE(test::Click(find(P::IDC_SEND)));
    ASSERT_TRUE(test::WaitUntil([&] { return !peer.Datagrams().empty(); }));
    EXPECT_EQ(peer.Datagrams().front().destinationPort, 65535);

    ASSERT_TRUE(test::Click(terminate));
    ASSERT_TRUE(test::WaitUntil([&] { return !terminate->IsEnabled() && test::App().m_bBusy.load() == 0; }));
}

// Each page with settings of its own, its Save Setting on a full disk: every page says in one form what it did
// not keep, where and why ("The <what> could not be saved to <file>: <reason>"), and the file keeps the bytes
// it had.
TEST(PageSaves, EveryPagesSaveOnAFullDiskSaysWhereAndWhyAndLeavesTheFileAsItWas)
{
    auto module = std::make_unique<modemsim::TcpIpModule>(1);
    test::ModuleWindow window(1, 0, [&module](modemsim::ModemSim& sim) { module->Install(sim); });
    ASSERT_TRUE(window.ok());
    const std::filesystem::path param = test::App().m_strParamDir;
    test::FullParamDisk disk(param);
    if (!disk.error().empty())
        GTEST_SKIP() << "no file system of this test's own: " << disk.error();
    struct Row {
        PageKind page;
        const char* file;
        const char* what;
    } rows[] = {
        {PageKind::TcpUdp, "param_tcpip.ini", "TCP/UDP settings"},
        {PageKind::Ppp, "param_ppp.ini", "PPP settings"},
        {PageKind::Mms, "mms_config.ini", "MMS settings"},
        {PageKind::CellLocator, "param_corvlocator.ini", "locator settings"},
        {PageKind::Script, "tessel.ini", "script"},
    };
    const std::string before = "[KEEP]\nwritten=before\n";
    for (const Row& row : rows)
        ASSERT_TRUE(disk.Put(row.file, before));
    ASSERT_TRUE(disk.Fill());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        window.ChoosePage(row.page);
        if (row.page == PageKind::Script) {
            // The script page saves the script file last loaded with LoadScript.
            CScriptPanel* script = window.PageOf<CScriptPage>(PageKind::Script)->Panel();
            ASSERT_TRUE(test::Click(test::OnUi([script] { return script->FindWindow(CScriptPanel::IDC_LOAD); })));
            auto* chooser = test::WaitForModalOf<CFileDialog_language>();
            ASSERT_NE(chooser, nullptr);
            ASSERT_TRUE(test::TypeInto(test::OnUi([chooser] { return chooser->NameEdit(); }), (param / row.file).string()));
            ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
            ASSERT_TRUE(test::WaitUntil([&] { return script->ScriptPath() == param / row.file; }));
        }
        const std::size_t prompts = window.prompt.Texts().size();
        window.ClickSaveSetting();
        // A page tells in its own box or through the window's prompt.
        ASSERT_TRUE(test::WaitUntil([&] {
            return test::OnUi([] { return test::ShownModal() != nullptr; }) || window.prompt.Texts().size() > prompts;
        }));
        std::string told;
        if (window.prompt.Texts().size() > prompts) {
            told = window.prompt.Texts().back();
        } else {
            ASSERT_NE(test::WaitForModal(), nullptr);
            told = test::ModalMessage();
            EXPECT_TRUE(test::CloseModalByKey(WXK_RETURN));
        }
        EXPECT_EQ(told, std::string("The ") + row.what + " could not be saved to " + (param / row.file).string() +
                            ": " + std::strerror(ENOSPC));
        EXPECT_EQ(disk.Read(row.file), before);
    }
    window.CloseFrame();
    module.reset();
}

}  // namespace
}  // namespace corv
