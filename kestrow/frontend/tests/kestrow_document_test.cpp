// Kestrow's framework keys as an operator presses them on the running window: Ctrl+S saves the document
// (which holds no data) as an empty file under a name asked for and keeps it as the first recent file; Ctrl+N
// and Ctrl+O build nothing a second time; F6 finds no other pane. The registered context menu "Edit" offers
// Cut, Copy and Paste, which act in the text field that has the focus. The single-port page stays the one it
// was.
#include <gtest/gtest.h>

#include <wx/menu.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <iterator>
#include <memory>

#include <unistd.h>

#include "kestrow/frontend/tests/kestrow_window.h"
#include "platform/empty_document.h"
#include "platform/wx/file_dialog_language.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using namespace testing;

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KestrowDocument, CtrlSSavesTheEmptyDocumentAndTheEditMenuActsInTheField)
{
    test::ShownModal();
    CMainFrame* frame = OnUi([] { return Frame(); });
    ASSERT_TRUE(WaitUntil([frame] { return frame->IsShownOnScreen(); }));
    CDlg_Example* page = OnUi([] { return Page(); });
    wxTextCtrl* status = OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS); });
    ASSERT_NE(status, nullptr);
    const auto title = [frame] { return OnUi([frame] { return frame->GetTitle().utf8_string(); }); };
    EXPECT_EQ(title(), "Kestrow_V4.6");

    // The keys go to the window with the focus in the status field, once the page's load step has written it.
    ASSERT_TRUE(WaitUntil([status] { return !status->GetValue().empty(); })) << "the page did not load";
    const std::string statusText = OnUi([status] { return status->GetValue().utf8_string(); });
    const std::string selected = OnUi([status] { return status->GetValue().Left(6).utf8_string(); });
    ASSERT_TRUE(Click(status));
    ASSERT_TRUE(WaitUntil([status] { return wxWindow::FindFocus() == status; }));
    // Ctrl+N and Ctrl+O make nothing; F6 and Shift+F6 leave the focus where it is.
    for (const auto& [key, modifiers] : {std::pair{int('N'), int(wxMOD_CONTROL)}, std::pair{int('O'), int(wxMOD_CONTROL)},
                                         std::pair{int(WXK_F6), int(wxMOD_NONE)}, std::pair{int(WXK_F6), int(wxMOD_SHIFT)}}) {
        ASSERT_TRUE(test::Key(key, modifiers));
        EXPECT_EQ(test::ShownModal(), nullptr) << key;
        EXPECT_EQ(OnUi([status] { return wxWindow::FindFocus() == status; }), true) << key;
    }

    // Ctrl+S: the program's save dialog; the document is written as an empty file and becomes the first
    // recent file, kept in the profile values.
    const fs::path saved = fs::current_path() / "saved.doc";
    ASSERT_TRUE(test::Key('S', wxMOD_CONTROL));
    auto* dialog = test::WaitForModalOf<CFileChooserDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(OnUi([dialog] { return dialog->GetTitle().utf8_string(); }), "Save as");
    ASSERT_TRUE(test::TypeInto(dialog->NameEdit(), saved.string()));
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return test::ShownModal() == nullptr; }));
    EXPECT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(ReadAll(saved), "");
    EXPECT_EQ(title(), "saved.doc - Kestrow_V4.6");
    EXPECT_EQ(CRecentFileList(FrameworkRegistry("Kestrow")).Entries(), std::vector<std::string>{saved.string()});
    // A second Ctrl+S leaves the file as it is and asks nothing.
    ASSERT_TRUE(test::Key('S', wxMOD_CONTROL));
    EXPECT_EQ(test::ShownModal(), nullptr);

    // The context menu "Edit", shown at the field: Copy (its second entry) copies the field's selection.
    EXPECT_EQ(CMainFrame::MakeContextMenu("Nothing"), nullptr);
    {
        std::unique_ptr<wxMenu> edit(CMainFrame::MakeContextMenu(kEditMenuName));
        ASSERT_TRUE(edit);
        std::vector<std::pair<int, std::string>> items;
        for (const wxMenuItem* item : edit->GetMenuItems())
            items.emplace_back(item->GetId(), item->GetItemLabel().utf8_string());
        EXPECT_EQ(items, (std::vector<std::pair<int, std::string>>{
                             {wxID_CUT, "Cu&t\tCtrl+X"}, {wxID_COPY, "&Copy\tCtrl+C"}, {wxID_PASTE, "&Paste\tCtrl+V"}}));
    }
    OnUi([status] { status->SetSelection(0, 6); });
    const std::size_t opened = OnUi([] { return test::UiProbe().MenusOpened(); });
    const std::size_t closed = OnUi([] { return test::UiProbe().MenusClosed(); });
    const wxPoint at = OnUi([frame, status] { return frame->ScreenToClient(test::ScreenCentre(status)); });
    ASSERT_TRUE(test::MovePointerTo(OnUi([status] { return test::ScreenCentre(status); })));
    OnUi([frame, at] { frame->CallAfter([frame, at] { frame->ShowContextMenu(kEditMenuName, at); }); });
    ASSERT_TRUE(WaitUntil([opened] { return test::UiProbe().MenusOpened() > opened; })) << "no context menu";
    test::KeyWithoutMark(WXK_DOWN);
    test::KeyWithoutMark(WXK_DOWN);
    test::KeyWithoutMark(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([closed] { return test::UiProbe().MenusClosed() > closed; }));
    EXPECT_TRUE(WaitUntil([&] { return test::ClipboardText() == selected; })) << test::ClipboardText();

    // The keys of the same commands act in the field too: Ctrl+C and Ctrl+Insert copy; the read-only field takes
    // no cut or paste.
    for (const auto& [key, modifiers, length] : {std::tuple{int('C'), int(wxMOD_CONTROL), 4},
                                                 std::tuple{int(WXK_INSERT), int(wxMOD_CONTROL), 3}}) {
        OnUi([status, length = length] { status->SetSelection(0, length); });
        ASSERT_TRUE(test::Key(key, modifiers));
        const std::string part = OnUi([status, length = length] { return status->GetValue().Left(length).utf8_string(); });
        EXPECT_TRUE(WaitUntil([&] { return test::ClipboardText() == part; })) << key << ": " << test::ClipboardText();
    }
    for (const auto& [key, modifiers] : {std::pair{int('X'), int(wxMOD_CONTROL)}, std::pair{int(WXK_DELETE), int(wxMOD_SHIFT)},
                                         std::pair{int('V'), int(wxMOD_CONTROL)}, std::pair{int(WXK_INSERT), int(wxMOD_SHIFT)},
                                         std::pair{int('Z'), int(wxMOD_CONTROL)}, std::pair{int(WXK_BACK), int(wxMOD_ALT)}})
        ASSERT_TRUE(test::Key(key, modifiers)) << key;
    EXPECT_EQ(test::ShownModal(), nullptr);

    // The page is the one the window was made with.
    EXPECT_EQ(OnUi([] { return Page(); }), page);
    EXPECT_EQ(OnUi([status] { return status->GetValue().utf8_string(); }), statusText);
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    std::string dir = (fs::temp_directory_path() / "kestrow-document-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    std::ofstream(fs::path(dir) / "MainConfig.ini") << "[Main]\n";
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::testing::NoLibrariesApp);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
