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
#include <wx/arrstr.h>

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

namespace corv {
namespace {

// A font of the test's own: an ASCII character is 7 pixels wide, any other 14 (a combining mark too, so a
// line that would end between a letter and its mark is seen).
int SevenPerCharacter(const wxString& text)
{
    int width = 0;
    for (wxUniChar c : text)
        width += c.GetValue() < 0x80 ? 7 : 14;
    return width;
}

std::vector<std::string> Lines(const wxString& wrapped)
{
    std::vector<std::string> lines;
    for (const wxString& line : wxSplit(wrapped, '\n', '\0'))
        lines.push_back(line.utf8_string());
    return lines;
}

// Where a line breaks: at blanks between words, after a "/" of a word wider than a line, else between any two
// characters; a character of several UTF-8 bytes and the mark combined with it stay whole.
TEST(WrapText, BreaksAtBlanksThenAtSlashesThenAnywhereButNeverInsideACharacter)
{
    const struct {
        const char* name;
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"words", "Cannot write the file here", 70, {"Cannot", "write the", "file here"}},
        {"fits whole", "short", 70, {"short"}},
        {"line breaks kept", "one\n\ntwo", 70, {"one", "", "two"}},
        {"path at slashes", "/tmp/abc/defgh/ij.txt", 70, {"/tmp/abc/", "defgh/", "ij.txt"}},
        {"path after words", "Cannot write /tmp/abcdef/ghij.txt: No such file", 84,
         {"Cannot write", "/tmp/abcdef/", "ghij.txt: No", "such file"}},
        {"a folder wider than a line", "/a/0123456789abcdef/b", 70, {"/a/", "0123456789", "abcdef/b"}},
        {"hex anywhere", "0123456789ABCDEF0123", 49, {"0123456", "789ABCD", "EF0123"}},
        {"leading slash is no break", "/0123456789", 49, {"/012345", "6789"}},
        {"multibyte", "\xe7\x9f\xad\xe4\xbf\xa1\xe7\x9f\xad\xe4\xbf\xa1\xe7\x9f\xad", 42,
         {"\xe7\x9f\xad\xe4\xbf\xa1\xe7\x9f\xad", "\xe4\xbf\xa1\xe7\x9f\xad"}},
        {"mark stays with its letter", "abcde\xcc\x81" "fgh", 35, {"abcd", "e\xcc\x81" "fg", "h"}},
        {"a character wider than the line", "\xe4\xbf\xa1\xe4\xbf\xa1", 10, {"\xe4\xbf\xa1", "\xe4\xbf\xa1"}},
        {"runs of blanks at a break", "abc   def", 28, {"abc ", "def"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(WrapText(wxString::FromUTF8(c.text), c.width, SevenPerCharacter)), c.lines);
    }
}

// A long message of words, paths, hex strings and characters of several bytes: each line fits, and the lines
// put together again are the text (less the blanks where lines broke).
TEST(WrapText, EveryLineOfALongMixedTextFitsAndNothingIsLost)
{
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "Cannot write /home/user/" + std::string(40 + i * 7, 'd') + "/log" + std::to_string(i) +
                ".txt: No such file or directory; key 0x" + std::string(90, 'F') +
                " \xe7\x9f\xad\xe4\xbf\xa1\xc3\xbc\xe2\x82\xac ";
    for (const int width : {60, 200, 560}) {
        SCOPED_TRACE(width);
        const wxString wrapped = WrapText(wxString::FromUTF8(text), width, SevenPerCharacter);
        for (const std::string& line : Lines(wrapped))
            EXPECT_LE(SevenPerCharacter(wxString::FromUTF8(line)), width) << line;
        std::string joined;
        for (const std::string& line : Lines(wrapped))
            joined += line;
        std::string blankless = text;
        blankless.erase(std::remove(blankless.begin(), blankless.end(), ' '), blankless.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, blankless);
    }
}

// Boxes whose text holds a word wider than the screen: a path and a hex string. The box stays within the
// work area, no line is cut, the lines hold the whole text and its last characters, and Return closes it.
TEST(MessageBox, WordsWiderThanTheScreenBreakWithinTheBox)
{
    (void)test::ShownModal();
    std::string path = "/tmp";
    for (int i = 0; i < 60; ++i)
        path += "/folder" + std::to_string(i);
    path += "/log.txt";
    const std::string hex(700, 'A');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"path", "Cannot write " + path + ": No such file or directory (the reason)"},
                 {"hex string", "The reply " + hex + "0123456789 is no PDU"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> answer{-1};
        const wxString text = wxString::FromUTF8(c.text);
        CallOnUi([&] { wxTheApp->CallAfter([&] { answer = ShowMessageBox(text, "Orvanta", wxOK); }); });
        wxDialog* box = test::WaitForModal();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(test::WaitUntil([box] { return box->IsShownOnScreen(); }));
        const auto seen = *CallOnUi([box] {
            struct Seen {
                wxRect box;
                wxRect area;
                std::string text;
                bool clipped = false;
                bool outside = false;
            } seen;
            seen.box = box->GetScreenRect();
            seen.area = wxDisplay(box).GetClientArea();
            for (wxWindow* child : box->GetChildren())
                if (auto* line = dynamic_cast<wxStaticText*>(child)) {
                    seen.outside = seen.outside || !seen.box.Contains(line->GetScreenRect());
                    for (const wxString& part : wxSplit(line->GetLabelText(), '\n', '\0')) {
                        seen.clipped = seen.clipped || line->GetTextExtent(part).x > line->GetSize().x;
                        seen.text += part.utf8_string();
                    }
                }
            return seen;
        });
        EXPECT_TRUE(seen.area.Contains(seen.box)) << "box " << seen.box.x << "," << seen.box.y << " "
                                                  << seen.box.width << "x" << seen.box.height;
        EXPECT_FALSE(seen.outside) << "a line lies outside the box";
        EXPECT_FALSE(seen.clipped) << "a line is wider than its place";
        std::string blankless = c.text;
        blankless.erase(std::remove(blankless.begin(), blankless.end(), ' '), blankless.end());
        std::string shown = seen.text;
        shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
        EXPECT_EQ(shown, blankless);
        ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
        ASSERT_TRUE(test::WaitUntil([&] { return answer.load() != -1; }));
        EXPECT_EQ(answer.load(), wxOK);
    }
}

}  // namespace
}  // namespace corv
