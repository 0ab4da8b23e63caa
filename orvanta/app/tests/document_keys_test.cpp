// The framework's standard keys of the main window, pressed as a user presses them in the window connected to
// the simulated module: the data view's terminal and the command field keep the keys they take themselves,
// Ctrl+A, Ctrl+N and Ctrl+S act on the document (which holds no data), Ctrl+P prints the page host's empty
// page into a file, F6 and Shift+F6 walk the three panes. Through all of it the page, the port and the title
// stay as they were. Printing without the dialog, the preview and the page set-up, which no key or menu of the
// window issues, are reached by their commands.
#include "orvanta/app/tests/module_window.h"
#include "orvanta/core/ui/send_panel.h"
#include "orvanta/core/ui/test_view2.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/printing.h"

#include <gtest/gtest.h>
#include <wx/print.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace std::chrono_literals;

namespace corv::document_keys_test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Which of the three panes holds the keyboard focus: 0 the page bar, 1 the page host, 2 the data view, -1 none.
int FocusedPane(CMainFrame* frame)
{
    return test::OnUi([frame] {
        const wxWindow* panes[] = {frame->PageBar(), frame->PageHost(), frame->DataView()};
        for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
            for (int i = 0; i < 3; ++i)
                if (w == panes[i])
                    return i;
        return -1;
    });
}

TEST(OrvantaStandardKeys, KeysActOnTheDocumentPrintAndPanesWhileTheWindowsKeepTheirOwn)
{
    test::ShownModal();
    test::ModuleWindow w(0);
    ASSERT_TRUE(w.ok());
    CMainFrame* frame = w.frame;
    const std::string title = test::OnUi([frame] { return frame->GetTitle().utf8_string(); });
    const int page = test::OnUi([frame] { return frame->PageHost()->CurrentPage(); });
    const auto portOpen = [] { return test::OnUi([] { return g_pMainView && g_pMainView->SerialPort() != nullptr; }); };
    const auto documentPath = [frame] { return test::OnUi([frame] { return frame->Document().PathName().string(); }); };

    // The terminal takes its keys first: Ctrl+Z goes to the module as 0x1A, Ctrl+A, Ctrl+N and Ctrl+S are
    // dropped there and open nothing.
    wxWindow* terminal = test::OnUi([frame] { return static_cast<wxWindow*>(frame->DataView()->DisplayCtrl()); });
    ASSERT_TRUE(test::Click(terminal));
    ASSERT_TRUE(test::WaitUntil([terminal] { return wxWindow::FindFocus() == terminal; }));
    for (int key : {'A', 'N', 'S', 'Z'})
        ASSERT_TRUE(test::Key(key, wxMOD_CONTROL));
    ASSERT_TRUE(w.sim->WaitForReceived(1, 30s));
    EXPECT_EQ(w.sim->Received(), "\x1a");
    EXPECT_EQ(test::ShownModal(), nullptr);
    EXPECT_TRUE(documentPath().empty());

    // The command field keeps its editing keys: Ctrl+A selects its text, Ctrl+X cuts it, Ctrl+V puts it back.
    wxTextCtrl* field = test::OnUi([frame] { return frame->SendPanel()->CommandField(); });
    ASSERT_TRUE(test::TypeInto(field, "AT+CSQ"));
    const auto fieldText = [field] { return test::OnUi([field] { return field->GetValue().utf8_string(); }); };
    ASSERT_TRUE(test::Key('A', wxMOD_CONTROL));
    EXPECT_TRUE(test::WaitUntil([field] { return field->GetStringSelection() == "AT+CSQ"; }));
    EXPECT_EQ(test::ShownModal(), nullptr) << "Ctrl+A in the field opens nothing";
    ASSERT_TRUE(test::Key('X', wxMOD_CONTROL));
    EXPECT_TRUE(test::WaitUntil([field] { return field->GetValue().empty(); })) << fieldText();
    ASSERT_TRUE(test::Key('V', wxMOD_CONTROL));
    EXPECT_TRUE(test::WaitUntil([field] { return field->GetValue() == "AT+CSQ"; })) << fieldText();
    // The other keys of the same commands: Ctrl+Insert copies, Shift+Delete cuts, Shift+Insert pastes.
    test::OnUi([field] { field->SetSelection(3, 6); });
    ASSERT_TRUE(test::Key(WXK_INSERT, wxMOD_CONTROL));
    ASSERT_TRUE(test::Key(WXK_DELETE, wxMOD_SHIFT));
    EXPECT_TRUE(test::WaitUntil([field] { return field->GetValue() == "AT+"; })) << fieldText();
    ASSERT_TRUE(test::Key(WXK_INSERT, wxMOD_SHIFT));
    EXPECT_TRUE(test::WaitUntil([field] { return field->GetValue() == "AT+CSQ"; })) << fieldText();

    // Undo gives back the field's last step, and Undo again puts the step back: the paste just made, a run of
    // typed keys, a cut, a text the page put in. Each step is undone by one key and put back by the other.
    struct UndoRow {
        const char* step;
        std::function<void()> make;  // none: the step is the paste above
        const char* made;
        const char* undone;
        int undoKey, undoModifiers, redoKey, redoModifiers;
    };
    const UndoRow undoRows[] = {
        {"paste", {}, "AT+CSQ", "AT+", 'Z', wxMOD_CONTROL, WXK_BACK, wxMOD_ALT},
        {"typing", [] { test::Key(WXK_END); test::Type("+1;"); }, "AT+CSQ+1;", "AT+CSQ", WXK_BACK, wxMOD_ALT, 'Z',
         wxMOD_CONTROL},
        {"cut", [] { test::Key('A', wxMOD_CONTROL); test::Key('X', wxMOD_CONTROL); }, "", "AT+CSQ+1;", 'Z',
         wxMOD_CONTROL, 'Z', wxMOD_CONTROL},
        {"set by the page", [field] { test::OnUi([field] { field->ChangeValue("ATI"); }); }, "ATI", "", 'Z',
         wxMOD_CONTROL, WXK_BACK, wxMOD_ALT},
    };
    for (const UndoRow& row : undoRows) {
        if (row.make)
            row.make();
        EXPECT_TRUE(test::WaitUntil([&] { return field->GetValue() == row.made; })) << row.step << ": " << fieldText();
        ASSERT_TRUE(test::Key(row.undoKey, row.undoModifiers));
        EXPECT_TRUE(test::WaitUntil([&] { return field->GetValue() == row.undone; })) << row.step << ": "
                                                                                        << fieldText();
        ASSERT_TRUE(test::Key(row.redoKey, row.redoModifiers));
        EXPECT_TRUE(test::WaitUntil([&] { return field->GetValue() == row.made; })) << row.step << ": " << fieldText();
    }
    EXPECT_EQ(test::ShownModal(), nullptr);
    test::OnUi([field] { field->ChangeValue("AT+CSQ"); });

    // F6 from the data view goes to the page bar, then to the page host; Shift+F6 walks back and round.
    const int expected[] = {0, 1, 0, 2};
    const int modifiers[] = {wxMOD_NONE, wxMOD_NONE, wxMOD_SHIFT, wxMOD_SHIFT};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(test::Key(WXK_F6, modifiers[i]));
        EXPECT_TRUE(test::WaitUntil([&] { return FocusedPane(frame) == expected[i]; }))
            << "step " << i << ": pane " << FocusedPane(frame);
    }
    // In the data view the terminal has the focus now, and F6 is its own key there: the focus stays. From the
    // command field F6 goes on to the page bar, where no text field takes the keys.
    ASSERT_TRUE(test::Key(WXK_F6));
    EXPECT_EQ(FocusedPane(frame), 2);
    ASSERT_TRUE(test::Click(field));
    ASSERT_TRUE(test::WaitUntil([field] { return wxWindow::FindFocus() == field; }));
    ASSERT_TRUE(test::Key(WXK_F6));
    ASSERT_TRUE(test::WaitUntil([&] { return FocusedPane(frame) == 0; }));

    // Ctrl+A opens: the chosen file becomes the document, unread and unchanged.
    const fs::path opened = w.dir.Path() / "opened.bin";
    std::ofstream(opened, std::ios::binary) << "bytes the document never reads";
    ASSERT_TRUE(test::Key('A', wxMOD_CONTROL));
    ASSERT_TRUE(test::ChooseFileInDialog("Open", opened));
    EXPECT_EQ(documentPath(), opened.string());
    EXPECT_EQ(ReadAll(opened), "bytes the document never reads");
    // Save of a document that has its file leaves the file alone and asks nothing.
    ASSERT_TRUE(test::Key('S', wxMOD_CONTROL));
    EXPECT_EQ(test::ShownModal(), nullptr);
    EXPECT_EQ(ReadAll(opened), "bytes the document never reads");

    // Ctrl+N: a new untitled document; Ctrl+S saves it, empty, under the name chosen.
    ASSERT_TRUE(test::Key('N', wxMOD_CONTROL));
    EXPECT_TRUE(test::WaitUntil([frame] { return frame->Document().PathName().empty(); }));
    const fs::path saved = w.dir.Path() / "saved.doc";
    ASSERT_TRUE(test::Key('S', wxMOD_CONTROL));
    ASSERT_TRUE(test::ChooseFileInDialog("Save as", saved));
    EXPECT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(ReadAll(saved), "");
    EXPECT_EQ(documentPath(), saved.string());

    // Ctrl+P: the print dialog, the file printer chosen there, one page in its file.
    ASSERT_TRUE(test::Key('P', wxMOD_CONTROL));
    ASSERT_TRUE(test::PrintToFileInPrintDialog());
    const fs::path pdf = test::OnUi([frame] { return PrintOutputFile(frame->Printing().PrintData()); });
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(test::PdfPageCount(pdf), 1);

    // Printing without the dialog goes to the printer chosen: the page is in the file again, no dialog came.
    fs::remove(pdf);
    test::OnUi([frame] { wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, ID_FILE_PRINT_DIRECT)); });
    EXPECT_TRUE(test::WaitUntil([&] { return fs::exists(pdf); }));
    EXPECT_EQ(test::ShownModal(), nullptr);
    EXPECT_EQ(test::PdfPageCount(pdf), 1);
    fs::remove(pdf);

    // The preview shows the one page and closes by its Close button.
    test::OnUi([frame] { wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, wxID_PREVIEW)); });
    ASSERT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<wxPreviewFrame>() != nullptr; }));
    auto* preview = test::OnUi([] { return test::ShownTopLevel<wxPreviewFrame>(); });
    ASSERT_TRUE(test::WaitUntil([preview] { return preview->IsShownOnScreen(); }));
    const auto previewPages = [preview] {
        for (wxWindow* child : preview->GetChildren())
            if (auto* bar = dynamic_cast<wxPreviewControlBar*>(child))
                return std::pair{bar->GetPrintPreview()->GetMaxPage(), bar->GetPrintPreview()->GetCurrentPage()};
        return std::pair{-1, -1};
    };
    EXPECT_EQ(test::OnUi(previewPages), (std::pair{1, 1})) << "the preview shows one page, the first";
    ASSERT_TRUE(test::Click([preview] { return preview->FindWindow(wxID_PREVIEW_CLOSE); }));
    EXPECT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<wxPreviewFrame>() == nullptr; }));

    // The page set-up opens and closes by its keys: Escape cancels, Alt+A applies.
    for (const auto& [key, modifiers] : {std::pair{int(WXK_ESCAPE), int(wxMOD_NONE)}, std::pair{int('A'), int(wxMOD_ALT)}}) {
        test::OnUi([frame] { wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, wxID_PRINT_SETUP)); });
        ASSERT_TRUE(test::WaitForModal());
        EXPECT_TRUE(test::CloseModalByKey(key, modifiers)) << key;
    }

    // The window is as it was: the same page and title, the port open, the terminal's keys still reach the
    // module.
    EXPECT_EQ(test::OnUi([frame] { return frame->GetTitle().utf8_string(); }), title);
    EXPECT_EQ(test::OnUi([frame] { return frame->PageHost()->CurrentPage(); }), page);
    EXPECT_TRUE(portOpen());
    w.sim->ClearRecords();
    ASSERT_TRUE(test::Click(terminal));
    ASSERT_TRUE(test::WaitUntil([terminal] { return wxWindow::FindFocus() == terminal; }));
    ASSERT_TRUE(test::Key('Z', wxMOD_CONTROL));
    ASSERT_TRUE(w.sim->WaitForReceived(1, 30s));
    EXPECT_EQ(w.sim->Received(), "\x1a");
    EXPECT_EQ(test::OnUi([] { return test::FindTopLevel<CFileChooserDialog>() == nullptr; }), true);
}

}  // namespace
}  // namespace corv::document_keys_test
