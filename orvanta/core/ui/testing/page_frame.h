// A page of the program on the test's display, as its window tests show it: a frame at the screen's corner
// that the page fills, shown and on screen before the test goes on, and gone with the fixture. Used from the
// test's thread or from the UI thread alike. The page's link to the simulated module is the test's
// testing::SimRig (orvanta/core/tests/at_test_support.h).
#pragma once

#include "platform/wx/testing/window_test.h"

#include <wx/frame.h>
#include <wx/sizer.h>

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
