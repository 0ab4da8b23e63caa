// Pellam's framework keys as a user presses them: Ctrl+N, Ctrl+O and Ctrl+S act on the document, which holds
// no data, the title follows it and the files opened or saved lead the list of four kept in the profile values;
// the other edit keys and F6 and Shift+F6 do nothing. None of it touches the rows, the log pane or the settings.
#include "fota/ui/pellam_frame.h"
#include "fota/ui/tests/plain_temp_dir.h"
#include "platform/empty_document.h"
#include "platform/registry.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corv::fota {
namespace {

namespace fs = std::filesystem;
using corv::test::OnUi;
using corv::test::WaitUntil;

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PellamDocument, KeysActOnTheDocumentAndTheOtherEditAndPaneKeysDoNothing)
{
    corv::test::ShownModal();
    test::PlainTempDir dir("pellam-document");
    const fs::path profile = dir.Path() / "registry.ini";
    {
        Registry kept = Registry::AtPath(profile);
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(kept.WriteString("Recent File List", "File" + std::to_string(i), "/old/" + std::to_string(i)));
    }
    // A firmware file that is not there: the load step says so in the log pane.
    std::ofstream(dir.Path() / "Config.ini") << "[Main]\nBinFilePath=" << (dir.Path() / "missing.bin").string() << "\n";
    CMainFrame* frame = OnUi([&] {
        CPellamView::Context context;
        context.workingFolder = dir.Path().string();
        auto* made = new CMainFrame(context, Registry::AtPath(profile));
        made->Show();
        return made;
    });
    CPellamView* view = OnUi([frame] { return frame->View(); });
    ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen() && view->LoadSteps() == 1; }));
    const auto title = [frame] { return OnUi([frame] { return frame->GetTitle().utf8_string(); }); };
    const auto recent = [frame] { return OnUi([frame] { return frame->Document().RecentFiles()->Entries(); }); };
    EXPECT_EQ(title(), "CorvFOTA_V1.0");
    wxTextCtrl* log = OnUi([view] { return view->LogPane(); });
    const std::string logText = OnUi([log] { return log->GetValue().utf8_string(); });
    ASSERT_FALSE(logText.empty()) << "the load step writes into the log pane";

    // The edit and pane keys: Ctrl+C and Ctrl+Insert copy the log pane's selection, in the pane and with the
    // keyboard moved on to the first row's COM list (Tab); the others change nothing.
    struct Copy {
        int key;
        bool fromComList;
        long from, to;
    };
    const Copy copies[] = {{WXK_INSERT, true, 2, 6}, {'C', true, 1, 8}, {'C', false, 0, 4}};
    for (const Copy& c : copies) {
        SCOPED_TRACE(std::to_string(c.key) + (c.fromComList ? " from the COM list" : " in the log pane"));
        ASSERT_TRUE(corv::test::Click(log));
        ASSERT_TRUE(WaitUntil([log] { return wxWindow::FindFocus() == log; }));
        OnUi([log, c] { log->SetSelection(c.from, c.to); });
        if (c.fromComList) {
            ASSERT_TRUE(corv::test::Key(WXK_TAB));
            // The list's inner button has the keyboard, a window wx does not name.
            ASSERT_TRUE(WaitUntil([frame] { return frame->IsActive() && wxWindow::FindFocus() == nullptr; }));
        }
        ASSERT_TRUE(corv::test::Key(c.key, wxMOD_CONTROL));
        const std::string copied = logText.substr(static_cast<std::size_t>(c.from), static_cast<std::size_t>(c.to - c.from));
        EXPECT_TRUE(WaitUntil([&] { return corv::test::ClipboardText() == copied; })) << corv::test::ClipboardText();
    }
    const std::pair<int, int> quiet[] = {{'V', wxMOD_CONTROL},    {'X', wxMOD_CONTROL},     {'Z', wxMOD_CONTROL},
                                         {WXK_BACK, wxMOD_ALT},   {WXK_DELETE, wxMOD_SHIFT}, {WXK_INSERT, wxMOD_SHIFT},
                                         {WXK_F6, wxMOD_NONE},    {WXK_F6, wxMOD_SHIFT}};
    for (const auto& [key, modifiers] : quiet) {
        ASSERT_TRUE(corv::test::Key(key, modifiers));
        EXPECT_EQ(OnUi([log] { return log->GetValue().utf8_string(); }), logText) << key << " " << modifiers;
        EXPECT_EQ(OnUi([log] { return wxWindow::FindFocus() == log; }), true) << key << " " << modifiers;
        EXPECT_EQ(corv::test::ShownModal(), nullptr) << key << " " << modifiers;
    }
    EXPECT_EQ(corv::test::ClipboardText(), logText.substr(0, 4)) << "cut took nothing";
    EXPECT_EQ(title(), "CorvFOTA_V1.0");

    const fs::path opened = dir.Path() / "opened.bin";
    std::ofstream(opened, std::ios::binary) << "bytes the document never reads";
    const fs::path saved = dir.Path() / "saved.doc";

    ASSERT_TRUE(corv::test::Key('N', wxMOD_CONTROL));
    EXPECT_TRUE(WaitUntil([frame] { return frame->GetTitle() == "Untitled - CorvFOTA_V1.0"; })) << title();
    // Open: the file becomes the document and the first recent file, unread; the fourth old entry drops out.
    ASSERT_TRUE(corv::test::Key('O', wxMOD_CONTROL));
    ASSERT_TRUE(corv::test::ChooseFileInDialog("Open", opened));
    EXPECT_EQ(title(), "opened.bin - CorvFOTA_V1.0");
    EXPECT_EQ(recent(), (std::vector<std::string>{opened.string(), "/old/1", "/old/2", "/old/3"}));
    EXPECT_EQ(ReadAll(opened), "bytes the document never reads");
    // Save of the opened document writes nothing and asks nothing.
    ASSERT_TRUE(corv::test::Key('S', wxMOD_CONTROL));
    EXPECT_EQ(corv::test::ShownModal(), nullptr);
    EXPECT_EQ(ReadAll(opened), "bytes the document never reads");
    // New, then Save: an empty file under the name chosen.
    ASSERT_TRUE(corv::test::Key('N', wxMOD_CONTROL));
    EXPECT_TRUE(WaitUntil([frame] { return frame->GetTitle() == "Untitled - CorvFOTA_V1.0"; })) << title();
    ASSERT_TRUE(corv::test::Key('S', wxMOD_CONTROL));
    ASSERT_TRUE(corv::test::ChooseFileInDialog("Save as", saved));
    EXPECT_EQ(ReadAll(saved), "");
    EXPECT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(title(), "saved.doc - CorvFOTA_V1.0");
    const std::vector<std::string> expected{saved.string(), opened.string(), "/old/1", "/old/2"};
    EXPECT_EQ(recent(), expected);
    EXPECT_EQ(CRecentFileList(Registry::AtPath(profile)).Entries(), expected) << "kept in the profile";

    // The window went on as it was: no new load step, the log pane as before, Start still there.
    EXPECT_EQ(OnUi([view] { return view->LoadSteps(); }), 1);
    EXPECT_EQ(OnUi([log] { return log->GetValue().utf8_string(); }), logText);
    EXPECT_TRUE(OnUi([view] { return view->StartButton()->IsEnabled(); }));
    OnUi([frame] { frame->Destroy(); });
    WaitUntil([frame] { return !wxTopLevelWindows.Find(frame); });
}

}  // namespace
}  // namespace corv::fota
