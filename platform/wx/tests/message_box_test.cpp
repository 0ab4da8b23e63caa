// The program's message box and question on a virtual display: a short message under a title keeps the title
// whole in a title bar, and the box answers by its own keys.
#include "platform/wx/message_box.h"
#include "platform/wx/question.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include <algorithm>
#include <atomic>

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

}  // namespace
}  // namespace corv
