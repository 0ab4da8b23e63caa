// The main window of a family on the simulated module's TCP/IP stack, whose connection reaches an echo server on
// the loopback address, with its TCP/UDP page chosen; for the tests of that page.
#pragma once

#include "orvanta/app/pages/tcpudp_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/dataconn/ui/tcpudp_panel.h"
#include "tools/modem-sim/echo_server.h"
#include "tools/modem-sim/tcpip_module.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

namespace corv::test {

// The main window of the family on the TCP/IP module, its TCP/UDP page chosen.
struct TcpUdpWindow {
    TcpUdpWindow(int family, bool echoHeader)
        : server(echoHeader),
          module(std::make_unique<modemsim::TcpIpModule>(family)),
          window(family, 0, [this](modemsim::ModemSim& sim) { module->Install(sim); })
    {
        if (!window.ok())
            return;
        window.ChoosePage(PageKind::TcpUdp);
        panel = window.PageOf<CTcpUdpPage>(PageKind::TcpUdp)->Panel();
        CMainFrame* frame = window.frame;
        if (!WaitUntil([this, frame] {
                return frame->IsEnabled() && frame->IsActive() && panel->IsShownOnScreen() &&
                       panel->FindWindow(CTcpUdpPanel::IDC_PDP_ACT)->IsEnabled();
            }))
            ADD_FAILURE() << "the page is not ready for input";
    }
    ~TcpUdpWindow()
    {
        window.CloseFrame();
        // The module's socket reader speaks to the simulator: it ends before the simulator goes.
        module.reset();
        // The application's flags outlive the window: a test that failed with the context active must not
        // leave the next one unable to choose its page.
        App().m_bTcpUdpActive = 0;
    }
    bool ok() const { return server.ok() && window.ok() && panel; }

    wxWindow* W(int id)
    {
        return OnUi([this, id] { return panel->FindWindow(id); });
    }
    wxTextCtrl* Edit(int id) { return dynamic_cast<wxTextCtrl*>(W(id)); }
    bool Enabled(int id)
    {
        return OnUi([this, id] { return panel->FindWindow(id)->IsEnabled(); });
    }
    std::string Caption()
    {
        return OnUi([this] { return panel->ConnectCaption(); });
    }
    std::string Received()
    {
        return OnUi([this] { return Edit(CTcpUdpPanel::IDC_RECV_DATA)->GetValue().utf8_string(); });
    }
    static bool Idle() { return App().m_bBusy.load() == 0; }
    // Types into an edit of the page as a user does.
    void Type(int id, const std::string& text) { ASSERT_TRUE(TypeInto(Edit(id), text)); }
    modemsim::EchoServer server;
    std::unique_ptr<modemsim::TcpIpModule> module;
    ModuleWindow window;
    CTcpUdpPanel* panel = nullptr;
};

}  // namespace corv::test
