// A message box whose text holds a word far wider than the screen, as the main window shows it: File > Save
// Log chosen from the menu, a name of several hundred characters in folders that do not exist pasted into the
// file dialog, and the box that says the log was not saved, with the path and the reason, closed by its key.
#include "orvanta/app/tests/command_bars_fixture.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/stattext.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace corv {
namespace {

constexpr int kFileMenu = 0;
constexpr int kSaveLogItem = 1;

struct LongTextBox : CommandBarsFixture {
    // A path of about `length` characters: folders that do not exist, under the test's own folder.
    std::string MissingPath(std::size_t length)
    {
        std::string path = (dir.Path() / "missing").string();
        for (int i = 0; path.size() + 24 < length; ++i)
            path += "/folder-not-there-" + std::to_string(1000 + i);
        return path + "/saved-log.txt";
    }
    // Pastes the text into the edit as a user pastes a path copied from elsewhere: clicked into, all of it
    // selected and replaced by Ctrl+V (typing several hundred characters key by key takes minutes on a busy
    // machine).
    void PasteInto(const std::function<wxTextCtrl*()>& find, const std::string& text)
    {
        ASSERT_TRUE(test::OnUi([&text] {
            if (!wxTheClipboard->Open())
                return false;
            const bool set = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
            wxTheClipboard->Close();
            return set;
        }));
        ClickWindow([&find] { return static_cast<wxWindow*>(find()); });
        ASSERT_TRUE(test::WaitUntil([&find] { return wxWindow::FindFocus() == find(); }));
        ASSERT_TRUE(test::Key('a', wxMOD_CONTROL));
        ASSERT_TRUE(test::Key('v', wxMOD_CONTROL));
        ASSERT_TRUE(test::WaitUntil([&find, &text] { return find()->GetValue().utf8_string() == text; }))
            << test::OnUi([&find] { return find()->GetValue().utf8_string(); });
    }
};

std::string Blankless(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
    return text;
}

TEST_F(LongTextBox, SaveLogIntoMissingFoldersShowsThePathAndTheReasonWithinTheScreen)
{
    Open(0);
    (void)test::ShownModal();  // counted from here on
    prompt.shown = true;       // the program's own box, as the program shows it
    for (const std::size_t length : {830u, 900u}) {
        SCOPED_TRACE(length);
        const std::string path = MissingPath(length);
        Choose(kFileMenu, kSaveLogItem);
        ASSERT_TRUE(test::WaitUntil([] {
            auto* chooser = test::FindTopLevel<CFileChooserDialog>();
            return chooser && chooser->IsShownOnScreen();
        }));
        PasteInto([] { return test::FindTopLevel<CFileChooserDialog>()->NameEdit(); }, path);
        ClickWindow([] { return test::FindTopLevel<CFileChooserDialog>()->FindWindow(wxID_OK); });

        ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
        const std::string message = test::ModalMessage();
        EXPECT_EQ(message.rfind(path + " was not saved", 0), 0u) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
        wxDialog* box = test::ShownModal();
        ASSERT_TRUE(test::WaitUntil([box] { return box->IsShownOnScreen(); }));
        ASSERT_TRUE(test::WaitForLayout(box));
        EXPECT_TRUE(test::SaveScreenshot(box, test::TestOutputDir() /
                                                  ("orvanta_save_log_box_" + std::to_string(length) + ".png")));
        const auto seen = test::OnUi([box] {
            struct Seen {
                wxRect box;
                wxRect area;
                std::string text;
                std::vector<std::string> faults;
                wxRect lastLine;  // on the screen, as wide as its text
            };
            Seen seen;
            seen.box = box->GetScreenRect();
            seen.area = wxDisplay(box).GetClientArea();
            for (wxWindow* child : box->GetChildren()) {
                auto* label = dynamic_cast<wxStaticText*>(child);
                if (!label)
                    continue;
                const wxRect rect = label->GetScreenRect();
                if (!seen.box.Contains(rect))
                    seen.faults.push_back("a text lies outside the box");
                const wxArrayString lines = wxSplit(label->GetLabelText(), '\n', '\0');
                int y = rect.y;
                for (const wxString& line : lines) {
                    const wxSize extent = label->GetTextExtent(line);
                    if (extent.x > rect.width)
                        seen.faults.push_back("a line wider than its place: " + line.utf8_string());
                    seen.lastLine = wxRect(rect.x, y, extent.x, extent.y);
                    y += extent.y;
                    seen.text += line.utf8_string();
                }
            }
            return seen;
        });
        for (const std::string& fault : seen.faults)
            ADD_FAILURE() << fault;
        EXPECT_TRUE(seen.area.Contains(seen.box))
            << "box " << seen.box.x << "," << seen.box.y << " " << seen.box.width << "x" << seen.box.height;
        EXPECT_EQ(Blankless(seen.text), Blankless(message)) << "the box does not hold the whole text";
        // The reason at the end of the text is read on the screen, within the box.
        EXPECT_TRUE(seen.box.Contains(seen.lastLine) && seen.area.Contains(seen.lastLine))
            << "last line " << seen.lastLine.x << "," << seen.lastLine.y << " " << seen.lastLine.width << "x"
            << seen.lastLine.height;
        ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
        ASSERT_TRUE(test::WaitUntil([] { return test::ModalMessage().empty(); })) << "the box stayed";
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
    }
}

}  // namespace
}  // namespace corv
