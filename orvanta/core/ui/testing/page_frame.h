// A page of the program on the test's display, as its window tests show it: a frame at the screen's corner
// that the page fills, shown and on screen before the test goes on, and gone with the fixture. Used from the
// test's thread or from the UI thread alike. The page's link to the simulated module is the test's
// testing::SimRig (orvanta/core/tests/at_test_support.h).
#pragma once

#include "platform/wx/testing/window_test.h"

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corv::test {

class PageFrame {
public:
    PageFrame(const std::string& title, const wxSize& size)
    {
        m_frame = OnUi([&] { return new wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), size); });
    }
    ~PageFrame() { Close(); }
    PageFrame(const PageFrame&) = delete;
    PageFrame& operator=(const PageFrame&) = delete;

    // Makes the page in the frame with the arguments after its parent, lets it fill the frame and shows it.
    template <class Page, class... Args>
    Page* Show(Args&&... args)
    {
        Page* page = OnUi([&] {
            auto* made = new Page(m_frame, std::forward<Args>(args)...);
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(made, 1, wxEXPAND);
            m_frame->SetSizer(sizer);
            m_frame->Show();
            return made;
        });
        EXPECT_TRUE(WaitUntil([this] { return m_frame->IsShownOnScreen(); })) << "the page's frame never showed";
        return page;
    }

    // Destroys the frame and its page, and waits until they are gone.
    void Close()
    {
        if (!m_frame)
            return;
        wxFrame* gone = m_frame;
        m_frame = nullptr;
        OnUi([gone] { gone->Destroy(); });
        WaitUntil([gone] { return !wxTopLevelWindows.Find(gone); });
    }

    wxFrame* Frame() const { return m_frame; }

private:
    wxFrame* m_frame = nullptr;
};

// Chooses an item of a choice as a user does: a click opens its list, Down moves to the next item, Enter takes
// it; waits until the choice shows it. False when it did not come.
inline bool ChooseItem(wxChoice* choice, int item)
{
    const int from = std::max(OnUi([choice] { return choice->GetSelection(); }), 0);
    if (from == item)
        return true;
    if (!Click(choice))
        return false;
    for (int i = from; i < item; ++i)
        Simulator().Char(WXK_DOWN);
    WaitForInputHandled();
    Simulator().Char(WXK_RETURN);
    return WaitUntil([&] { return choice->GetSelection() == item; }) && WaitForInputHandled();
}

// Replaces what the edit holds with the text as a user pastes it (select all, paste from the clipboard), once
// the edit has the keyboard; waits until it holds the text.
inline bool PasteInto(wxTextCtrl* edit, const std::string& text)
{
    OnUi([&] {
        wxClipboardLocker lock;
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    });
    Click(edit);
    OnUi([edit] { edit->SetFocus(); });
    if (!WaitUntil([edit] { return edit->HasFocus(); }))
        return false;
    Send([](wxUIActionSimulator& keys) {
        keys.Char('a', wxMOD_CONTROL);
        keys.Char('v', wxMOD_CONTROL);
    });
    return WaitUntil([&] { return edit->GetValue().utf8_string() == text; });
}

// The message boxes a page showed through its services' messageBox, from any thread.
struct PageMessages {
    // A messageBox for the page's services: keeps the text and answers with the button.
    std::function<int(const std::string&, long)> Answer(int button)
    {
        return [this, button](const std::string& text, long) {
            std::lock_guard lock(m);
            texts.push_back(text);
            return button;
        };
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(m);
        return texts;
    }
    bool Has(const std::string& text)
    {
        auto all = Texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    std::mutex m;
    std::vector<std::string> texts;
};

}  // namespace corv::test
