// The program's message box and question on a virtual display: a short message under a title keeps the title
// whole in a title bar, a long message is wrapped within the screen, and the box answers by its own keys.
#include "platform/wx/message_box.h"
#include "platform/wx/question.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace corv {
namespace {

TEST(MessageBox, ATitleStaysWholeAboveAShortMessageAndTheKeysAnswer)
{
    (void)test::ShownModal();  // counted from here on
    // The questions' own buttons make them wider than a short title: a longer one, as a chooser's question
    // has, must still be read whole.
    const struct {
        bool question;
        const char* caption;
        long style;
        int key;
        int answer;
    } cases[] = {{false, "Orvanta", wxOK, WXK_RETURN, wxOK},
                 {false, "Orvanta", wxYES_NO, WXK_ESCAPE, wxNO},
                 {true, "Orvanta", wxYES_NO, WXK_RETURN, wxNO},
                 {true, "Export the AT commands workbook", wxYES_NO | wxCANCEL, WXK_ESCAPE, wxCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        std::atomic<int> answer{-1};
        CallOnUi([&] {
            wxTheApp->CallAfter([&] {
                answer = c.question ? AskQuestion(nullptr, "OK?", c.caption, c.style)
                                    : ShowMessageBox("OK?", c.caption, c.style);
            });
        });
        wxDialog* box = test::WaitForModal();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(test::ModalMessage(), "OK?");
        const auto [title, width, need] = *CallOnUi([box, &c] {
            // The title in a bold face beside a title bar's icon and three buttons, each as wide as the bar is
            // high.
            wxFont bold = box->GetFont();
            bold.MakeBold();
            const int bar = std::max(wxSystemSettings::GetMetric(wxSYS_CAPTION_Y, box), 20);
            int text = 0;
            box->GetTextExtent(wxString::FromUTF8(c.caption), &text, nullptr, nullptr, nullptr, &bold);
            return std::make_tuple(box->GetTitle().utf8_string(), box->GetSize().x, text + 4 * bar);
        });
        EXPECT_EQ(title, c.caption);
        EXPECT_GE(width, need) << "the title would be cut";
        ASSERT_TRUE(test::CloseModalByKey(c.key));
        ASSERT_TRUE(test::WaitUntil([&] { return answer.load() != -1; }));
        EXPECT_EQ(answer.load(), c.answer);
    }
}

// A long message is wrapped into lines: the box and every line of it stay whole within the work area of the
// screen, and the lines together hold the whole text. A message box and a question, both answered by key.
TEST(MessageBox, LongMessagesAreWrappedAndStayOnTheScreen)
{
    (void)test::ShownModal();
    const std::string refusal =
        "Fail to send message!\nThe text of the type \"IRA\" may hold only characters of the 7-bit IRA set "
        "(ASCII), but its character \"\u00FC\" (U+00FC) at position 7 has no code in it. Choose the type "
        "\"UCS2\" for it.";
    std::string endless;
    for (int i = 0; i < 200; ++i)
        endless += "The module did not answer the command AT+CMGS in time; ";
    const struct {
        const char* name;
        bool question;
        std::string text;
        int key;
        int answer;
    } cases[] = {{"refusal", false, refusal, WXK_RETURN, wxOK},
                 {"question", true, refusal, WXK_ESCAPE, wxNO},
                 {"longer than a screen's lines", false, endless, WXK_RETURN, wxOK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> answer{-1};
        const wxString text = wxString::FromUTF8(c.text);
        CallOnUi([&] {
            wxTheApp->CallAfter([&] {
                answer = c.question ? AskQuestion(nullptr, text, "Orvanta", wxYES_NO)
                                    : ShowMessageBox(text, "Orvanta", wxOK | wxICON_ERROR);
            });
        });
        wxDialog* box = test::WaitForModal();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(test::WaitUntil([box] { return box->IsShownOnScreen(); }));
        const auto seen = *CallOnUi([box] {
            struct Seen {
                wxRect box;
                wxRect area;
                std::vector<wxRect> lines;
                wxString words;
                int lineCount = 0;
                bool clipped = false;  // a line narrower than its text
            } seen;
            seen.box = box->GetScreenRect();
            seen.area = wxDisplay(box).GetClientArea();
            for (wxWindow* child : box->GetChildren())
                if (auto* line = dynamic_cast<wxStaticText*>(child)) {
                    seen.lines.push_back(line->GetScreenRect());
                    seen.clipped = seen.clipped || line->GetBestSize().x > line->GetSize().x;
                    wxString label = line->GetLabel();
                    seen.lineCount += static_cast<int>(label.Freq('\n')) + 1;
                    label.Replace("\n", " ");
                    seen.words += (seen.words.empty() ? "" : " ") + label;
                }
            return seen;
        });
        EXPECT_TRUE(seen.area.Contains(seen.box)) << "box " << seen.box.x << "," << seen.box.y << " "
                                                  << seen.box.width << "x" << seen.box.height;
        for (const wxRect& line : seen.lines)
            EXPECT_TRUE(seen.box.Contains(line)) << "a line is cut: " << line.x << "+" << line.width;
        EXPECT_FALSE(seen.clipped);
        wxString whole = text;
        whole.Replace("\n", " ");
        EXPECT_EQ(seen.words.utf8_string(), whole.utf8_string());
        EXPECT_GT(seen.lineCount, static_cast<int>(text.Freq('\n')) + 1) << "not wrapped";
        EXPECT_EQ(test::ModalMessage(), c.text);
        ASSERT_TRUE(test::CloseModalByKey(c.key));
        ASSERT_TRUE(test::WaitUntil([&] { return answer.load() != -1; }));
        EXPECT_EQ(answer.load(), c.answer);
    }
}

}  // namespace
}  // namespace corv
