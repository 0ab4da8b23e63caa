// A main window of the program connected to a simulated module, as a user connects it: the module simulator
// on a pseudo-terminal is the stored port, and Home's "Connect to module" opens it with the automatic
// initialisation switched off. A page test chooses its page from the page bar (the page's check sequence
// runs against a module whose SIM is ready and registered) and drives it with clicks and keys; the module's
// answers come back through the window's own port, receive path and page host.
//
// The application object is the program's without its start-up sequence: each test opens the main window
// of the module family it needs. The test binary's main() is RunModuleWindowTests.
#pragma once

#include "orvanta/app/main_frame.h"
#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/home_page.h"
#include "orvanta/app/tests/frame_test_state.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/app/tests/page_bar_clicks.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/core/page_sets.h"
#include "orvanta/core/ui/home_panel.h"
#include "platform/wx/testing/window_test.h"
#include "tools/modem-sim/home_module.h"
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/image.h>

#include <memory>
#include <optional>
#include <string>

#include <stdlib.h>

namespace corv::test {

class ModuleWindowApp : public COrvantaApp {
public:
    bool OnInit() override
    {
        PrepareAppForTests(*this);
        SetAppName("Orvanta");
        wxInitAllImageHandlers();
        return true;
    }
    int OnRun() override { return RunTestsBesideLoop(*this); }
};

inline COrvantaApp& App() { return *static_cast<COrvantaApp*>(wxTheApp); }

class ModuleWindow : public FrameTestState {
public:
    static constexpr int kPortNr = 5;

    // Opens the module and the main window of the family, connected. `setUp` readies the module (its
    // scenarios, the parts it simulates) before the window first talks to it; `adjust` changes what the
    // window is given before it is made.
    explicit ModuleWindow(int family, int family1Subtype = 0,
                          const std::function<void(modemsim::ModemSim&)>& setUp = {},
                          const std::function<void(MainFrameContext&)>& adjust = {})
        : m_family(family)
    {
        auto opened = modemsim::ModemSim::Open();
        if (!opened) {
            ADD_FAILURE() << "module simulator: " << opened.error().text;
            return;
        }
        sim = std::move(*opened);
        if (setUp)
            setUp(*sim);
        home.Install(*sim);
        ::setenv(("CORV_PORT_COM" + std::to_string(kPortNr)).c_str(), sim->SlavePath().c_str(), 1);

        MainFrameContext context = Context(family);
        context.flags = &App();
        context.commPort = &App().m_commPort;
        context.rxBuffers = &App().m_rxBuffers;
        context.rxWakeup = &App().m_rxWakeup;
        if (adjust)
            adjust(context);
        OnUi([&] {
            COrvantaApp::SetModuleFamily(family);
            COrvantaApp::SetFamily1Subtype(family1Subtype);
            App().m_commPort.port = kPortNr;
        });
        OpenFrame(context, [](CMainFrame& made) { App().SetTopWindow(&made); });
        m_open = frame && WaitUntil([] { return g_pMainView != nullptr; });
        if (m_open)
            Connect();
    }
    ~ModuleWindow() { CloseFrame(); }
    ModuleWindow(const ModuleWindow&) = delete;
    ModuleWindow& operator=(const ModuleWindow&) = delete;

    // The window is open and its port connected to the module.
    bool ok() const { return m_open && m_connected; }

    // Chooses the page with a click on its item in the page bar and waits until it is shown and laid out and
    // the check sequence that came with it has ended; the module's records start empty afterwards.
    void ChoosePage(PageKind kind)
    {
        const int index = PageIndexOf(m_family, kind);
        ASSERT_GE(index, 0) << "the family has no such page";
        ClickPageBarItem(frame, index);
        ASSERT_TRUE(WaitUntil([this, index] {
            return frame->PageHost()->CurrentPage() == index && !ShownModal() && App().m_bBusy.load() == 0;
        }));
        // The page host has shown the page, but the toolkit places it at its next frame: a click aimed at one
        // of its controls before that lands where the control is not yet.
        ASSERT_TRUE(WaitForLayout(frame));
        sim->ClearRecords();
    }
    // The page of the kind, as the page host made it.
    template <class Page>
    Page* PageOf(PageKind kind)
    {
        return OnUi([this, kind] { return dynamic_cast<Page*>(frame->PageHost()->Page(kind)); });
    }
    // The toolbar's "Save setting", clicked.
    void ClickSaveSetting()
    {
        CMainFrame* shown = frame;
        ASSERT_TRUE(ClickAt(OnUi([shown] {
            controls::CImageToolBar* tools = shown->CommandBars().ToolBar();
            for (int i = 0; i < tools->GetButtonCount(); ++i) {
                if (tools->GetCommand(i) == ID_SAVE_SETTING) {
                    const wxRect r = tools->GetButtonRect(i);
                    return tools->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
                }
            }
            return wxPoint(-1, -1);
        })));
    }
    // Opens a menu of the menu bar with a click on it and clicks one of its commands.
    void ChooseMenuCommand(int menu, int item)
    {
        ASSERT_TRUE(OpenMenu(menu)) << "the menu did not open";
        controls::CMenuBar* bar = MenuBar();
        ASSERT_TRUE(ClickAt(OnUi([bar, item] {
            const wxRect r = bar->Tracker().Popup(0)->ItemScreenRect(item);
            return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        })));
        ASSERT_TRUE(WaitUntil([bar] { return !bar->IsTracking(); }));
    }
    // Whether a command of a menu shows its check mark in the menu opened with a click; Escape closes it again.
    // Empty when the menu did not open or close.
    std::optional<bool> MenuMark(int menu, int item)
    {
        if (!OpenMenu(menu))
            return std::nullopt;
        controls::CMenuBar* bar = MenuBar();
        const bool checked =
            OnUi([bar, item] { return bar->Tracker().Popup(0)->Menu().items[std::size_t(item)].checked; });
        KeyWithoutMark(WXK_ESCAPE);
        if (!WaitUntil([bar] { return !bar->IsTracking(); }))
            return std::nullopt;
        return checked;
    }
    // Home's "Connect to module", clicked as a user does it; gives whether the port opened.
    bool ClickConnect()
    {
        CHomePanel* home = Home();
        Click([home] { return home->FindWindow(CHomePanel::IDC_CONNECT); });
        return WaitUntil([] { return g_pMainView && g_pMainView->SerialPort(); });
    }
    // Home's "Disconnect to module"; gives whether the port closed.
    bool ClickDisconnect()
    {
        CHomePanel* home = Home();
        Click([home] { return home->FindWindow(CHomePanel::IDC_DISCONNECT); });
        return WaitUntil([] { return g_pMainView && !g_pMainView->SerialPort(); });
    }

    // The module's answers to the check sequences, and the module (gone first: its rows call the answers).
    modemsim::HomeModule home{modemsim::HomeModuleProfile{}};
    std::unique_ptr<modemsim::ModemSim> sim;

private:
    controls::CMenuBar* MenuBar()
    {
        return OnUi([this] { return frame->CommandBars().MenuBar(); });
    }
    bool OpenMenu(int menu)
    {
        controls::CMenuBar* bar = MenuBar();
        return ClickAt(OnUi([bar, menu] {
                   const wxRect r = bar->GetButtonRect(menu);
                   return bar->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
               })) &&
               WaitUntil([bar, menu] { return bar->IsTracking() && bar->CurrentItem() == menu; });
    }
    CHomePanel* Home()
    {
        return OnUi([this] {
            auto* home = dynamic_cast<CHomePage*>(frame->PageHost()->Page(PageKind::Home));
            return home ? home->Panel() : nullptr;
        });
    }
    // Leaves the automatic initialisation off and connects; the module's records start empty afterwards.
    void Connect()
    {
        CHomePanel* home = Home();
        auto* autoInit =
            OnUi([home] { return dynamic_cast<wxCheckBox*>(home->FindWindow(CHomePanel::IDC_AUTO_INIT)); });
        ASSERT_NE(autoInit, nullptr);
        if (OnUi([autoInit] { return autoInit->GetValue(); })) {
            Click(autoInit);
            ASSERT_TRUE(WaitUntil([autoInit] { return !autoInit->GetValue(); }));
        }
        m_connected = ClickConnect();
        ASSERT_TRUE(m_connected) << "the module's port did not open";
        sim->ClearRecords();
    }

    int m_family;
    bool m_open = false;
    bool m_connected = false;
};

// main() of a page test binary: folders of its own for the program, then the tests beside the event loop.
inline int RunModuleWindowTests(int argc, char** argv)
{
    auto folders = UseOwnProgramFolders("Orvanta");
    if (!folders)
        return 1;
    return RunWindowTests(argc, argv, new ModuleWindowApp);
}

}  // namespace corv::test
