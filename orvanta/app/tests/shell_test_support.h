// The real program under a window test, driven as a user drives it: clicks on its windows and its command
// bars through the input simulator, message boxes answered by a recording prompt, waits on conditions read on
// the UI thread.
#pragma once

#include "orvanta/app/main_frame.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/home_page.h"
#include "orvanta/app/tests/app_test_support.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/core/ui/home_panel.h"
#include "orvanta/core/ui/test_view2.h"
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corv::test {

// The program with its message boxes recorded and answered with OK.
class ShellApp : public TestedOrvantaApp {
public:
    UserPrompt& Prompt() override { return m_answers; }
    RecordingPrompt m_answers;
};

enum ShellMenu { kFileMenu = 0, kSettingMenu = 1, kToolMenu = 2, kViewMenu = 3, kHelpMenu = 4 };
// Toolbar buttons, separators counted.
enum ShellTool { kSerialPortTool = 2, kContactTool = 10, kHelpTool = 11 };

class ShellDriver {
public:
    explicit ShellDriver(ShellApp& app) : m_app(app) {}

    CMainFrame* Frame()
    {
        return CallOnUi([this] { return dynamic_cast<CMainFrame*>(m_app.GetTopWindow()); }).value_or(nullptr);
    }
    CHomePanel* Home()
    {
        return CallOnUi([]() -> CHomePanel* {
                   auto* home = g_pMainView ? dynamic_cast<CHomePage*>(g_pMainView->Page(PageKind::Home)) : nullptr;
                   return home ? home->Panel() : nullptr;
               })
            .value_or(nullptr);
    }
    // The main window is up and the pointer over it (keys go where the pointer is without a window manager).
    bool Ready()
    {
        if (!WaitUntil([this] {
                auto* frame = dynamic_cast<CMainFrame*>(m_app.GetTopWindow());
                return frame && frame->IsShownOnScreen() && g_pMainView;
            }))
            return false;
        WaitForInputHandled();
        return true;
    }
    void ClickAt(const std::function<wxPoint()>& where)
    {
        ASSERT_TRUE(test::ClickAt(OnUi([&where] { return where(); })));
    }
    // Clicks the middle of a window once it is shown and enabled.
    void ClickWindow(const std::function<wxWindow*()>& find)
    {
        ASSERT_TRUE(WaitUntil([&find] {
            wxWindow* w = find();
            return w && w->IsShownOnScreen() && w->IsEnabled();
        }));
        ClickAt([&find] {
            const wxRect r = find()->GetScreenRect();
            return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        });
    }
    // Opens a menu of the menu bar with a click and clicks one of its items.
    void Choose(int menu, int item)
    {
        auto bar = [this] { return Frame()->CommandBars().MenuBar(); };
        ClickAt([bar, menu] {
            const wxRect r = bar()->GetButtonRect(menu);
            return bar()->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
        });
        ASSERT_TRUE(WaitUntil([bar, menu] { return bar()->IsTracking() && bar()->CurrentItem() == menu; }));
        ClickAt([bar, item] {
            const wxRect r = bar()->Tracker().Popup(0)->ItemScreenRect(item);
            return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        });
        // The menu has closed and let go of the pointer before anything else is clicked.
        ASSERT_TRUE(WaitUntil([bar] { return !bar()->IsTracking(); }));
        ASSERT_TRUE(WaitForInputHandled());
    }
    void ClickTool(int index)
    {
        ClickAt([this, index] {
            controls::CImageToolBar* tools = Frame()->CommandBars().ToolBar();
            const wxRect r = tools->GetButtonRect(index);
            return tools->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
        });
    }
    void Key(int key, int modifiers = wxMOD_NONE)
    {
        test::Key(key, modifiers);
    }
    wxUIActionSimulator& Sim() { return Simulator(); }

    std::string Pane(int index)
    {
        return CallOnUi([this, index] { return Frame()->GetStatusBar()->GetStatusText(index).utf8_string(); })
            .value_or("?");
    }
    std::string ViewText()
    {
        return CallOnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); }).value_or("");
    }
    std::vector<std::string> Messages() const { return m_app.m_answers.Texts(); }
    // The message boxes shown so far whose text holds `part`.
    std::vector<std::string> MessagesHolding(const std::string& part) const
    {
        std::vector<std::string> found;
        for (const std::string& text : Messages())
            if (text.find(part) != std::string::npos)
                found.push_back(text);
        return found;
    }
    // True once a message box with a text holding `part` was shown.
    bool WaitForMessage(const std::string& part)
    {
        return WaitUntil([this, part] {
            const auto texts = m_app.m_answers.Texts();
            return std::any_of(texts.begin(), texts.end(),
                               [&part](const std::string& t) { return t.find(part) != std::string::npos; });
        });
    }

private:
    ShellApp& m_app;
};

// main() of a test of the whole program: InitGoogleTest, folders of its own for the program, `prepare` writes
// the program's settings into them and readies what the tests meet (false ends the run), the stored module
// family, then the program's application object (kept in `app`) runs the tests.
template <class App>
int RunProgramTests(int argc, char** argv, int family, App*& app,
                    const std::function<bool(const ProgramFolders&)>& prepare)
{
    testing::InitGoogleTest(&argc, argv);
    auto folders = UseOwnProgramFolders("Orvanta");
    if (!folders || !prepare(*folders))
        return 1;
    Registry registry("Orvanta");
    (void)registry.WriteInt("sysparam", "moduletype", family);
    wxInitAllImageHandlers();
    app = new App;
    wxApp::SetInstance(app);
    return wxEntry(argc, argv);
}

}  // namespace corv::test
