// Trelvik's document shell as a user meets it: Ctrl+P prints the page of a current result into the file the
// print dialog chose and then prints straight there, Print Setup opens and closes by its keys, a recent file
// opens its structure and one whose file is gone says so and leaves the list, Open switches to the chosen
// file's structure and title, and the shell's print verbs open a file, print its page and end.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/registry.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/printing.h"
#include "platform/wx/testing/window_test.h"
#include "trelvik/document/impedance_doc.h"
#include "trelvik/ui/main_frame.h"
#include "trelvik/ui/numeric_edit.h"
#include "trelvik/ui/user_prompt.h"
#include "trelvik/views/shell_logic.h"
#include "trelvik/views/tests/sample_forms.h"

using namespace std::chrono_literals;

namespace trelvik {
namespace {

namespace fs = std::filesystem;
using corv::test::OnUi;
using corv::test::WaitUntil;

// Keeps every message box text and answers OK.
class RecordingPrompt : public CTrelvikPrompt {
public:
    int MessageBox(const std::string& text, long) override
    {
        std::lock_guard lock(m_lock);
        m_texts.push_back(text);
        return wxOK;
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
};

void WriteZo(const fs::path& path, int structure, const std::vector<std::tuple<int, int, std::string>>& fields)
{
    CImpedanceCalculatorDoc doc;
    for (const auto& [f, s, text] : fields) doc.SetField(f, s, text);
    const auto image = doc.Store(structure);
    ASSERT_TRUE(image) << image.error().text;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
}

class TrelvikShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        corv::test::ShownModal();
        m_oldCwd = fs::current_path();
        fs::current_path(dir.Path());
        registry = std::make_unique<corv::Registry>(corv::Registry::AtPath(dir / "registry.ini"));
    }
    void TearDown() override
    {
        while (corv::test::ShownModal()) corv::test::CloseModalByKey(WXK_ESCAPE);
        if (CMainFrame* gone = frame) {
            frame = nullptr;
            OnUi([gone] { gone->Destroy(); });
            WaitUntil([gone] { return !wxTopLevelWindows.Find(gone); });
        }
        fs::current_path(m_oldCwd);
    }

    void OpenFrame(const ShellCommand& command = {})
    {
        frame = OnUi([&] {
            auto* made = new CMainFrame(*registry, prompt);
            made->RunShellCommand(command);
            made->Show();
            made->Raise();
            return made;
        });
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
    }

    // Types the sample texts of the shown form and presses Calculate: the result is current.
    void CalculateSample()
    {
        CStructureView* view = OnUi([&] { return frame->ActiveView(); });
        const test::SampleForm form = test::SampleForms().front();
        ASSERT_EQ(OnUi([view] { return view->StructureIndex(); }), form.structure);
        for (const auto& [dim, text] : form.texts) {
            wxTextCtrl* edit = OnUi([view, dim = dim] { return static_cast<wxTextCtrl*>(view->Edit(dim)); });
            ASSERT_TRUE(corv::test::TypeInto(edit, text));
        }
        ASSERT_TRUE(corv::test::Click(OnUi([view] { return static_cast<wxWindow*>(view->CalculateButton()); })));
        ASSERT_TRUE(WaitUntil([view] { return view->IsResultCurrent(); }, 120s));
    }

    // A command of the File menu by keys, counted from the menu's end (Exit is 1), the pointer over the form.
    void FileMenuCommand(int fromEnd)
    {
        ASSERT_TRUE(corv::test::MovePointerTo(OnUi([&] { return corv::test::ScreenCentre(frame->ActiveView()); })));
        ASSERT_TRUE(corv::test::ChooseMenuCommandByKeys(0, fromEnd));
    }

    corv::test::TempDir dir;
    std::unique_ptr<corv::Registry> registry;
    RecordingPrompt prompt;
    CMainFrame* frame = nullptr;

private:
    fs::path m_oldCwd;
};

// Ctrl+P asks for the printer the first time and prints one page where the dialog chose; the next Ctrl+P goes
// straight there. Print Setup opens the page set-up, which its keys close.
TEST_F(TrelvikShell, CtrlPPrintsOnePageThenStraightAndPrintSetupClosesByItsKeys)
{
    OpenFrame();
    CalculateSample();
    ASSERT_TRUE(corv::test::Key('P', wxMOD_CONTROL));
    ASSERT_TRUE(corv::test::PrintToFileInPrintDialog());
    const fs::path pdf = OnUi([&] { return corv::PrintOutputFile(frame->PrintData()); });
    ASSERT_FALSE(pdf.empty());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(pdf); }));
    EXPECT_EQ(corv::test::PdfPageCount(pdf), 1);
    fs::remove(pdf);

    ASSERT_TRUE(corv::test::Key('P', wxMOD_CONTROL));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(pdf); })) << "the second Ctrl+P printed nothing";
    EXPECT_EQ(corv::test::ShownModal(), nullptr) << "the second Ctrl+P asked again";
    EXPECT_EQ(corv::test::PdfPageCount(pdf), 1);
    fs::remove(pdf);

    // File: ... Print Setup, separator, separator, Exit: Print Setup is the second command from the end.
    // Escape cancels it, Alt+A is its Apply.
    for (const auto& [key, modifiers] : {std::pair{int(WXK_ESCAPE), int(wxMOD_NONE)}, std::pair{int('A'), int(wxMOD_ALT)}}) {
        FileMenuCommand(2);
        ASSERT_TRUE(corv::test::WaitForModal()) << "no page set-up";
        EXPECT_TRUE(corv::test::CloseModalByKey(key, modifiers)) << key;
    }
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{});
}

// The recent files: the first opens at start; an entry whose file is gone says why and leaves the list; Open
// with a file chosen switches to its structure and title and puts it first.
TEST_F(TrelvikShell, RecentFilesOpenTheirFileAndOneThatIsGoneSaysSo)
{
    const fs::path first = dir / "first.Zo";
    const fs::path gone = dir / "gone.Zo";
    const fs::path chosen = dir / "chosen.Zo";
    WriteZo(first, 3, {});
    WriteZo(gone, 5, {});
    WriteZo(chosen, 8, {});
    ASSERT_TRUE(registry->WriteString(kRecentSection, "File1", first.string()));
    ASSERT_TRUE(registry->WriteString(kRecentSection, "File2", gone.string()));
    fs::remove(gone);
    OpenFrame();
    EXPECT_EQ(OnUi([&] { return frame->CurrentStructure(); }), 3);
    EXPECT_EQ(OnUi([&] { return frame->GetTitle().utf8_string(); }), FrameTitle(first.string()));

    // File: ..., the recent files, separator, Exit: the second entry is the second command from the end.
    FileMenuCommand(2);
    ASSERT_TRUE(WaitUntil([&] { return !prompt.Texts().empty(); })) << "the gone file was not told";
    const std::string told = prompt.Texts().front();
    EXPECT_NE(told.find(gone.string()), std::string::npos) << told;
    EXPECT_NE(told.find("No such file"), std::string::npos) << told;
    EXPECT_EQ(OnUi([&] { return frame->RecentFiles(); }), std::vector<std::string>{first.string()});
    EXPECT_EQ(corv::Registry::AtPath(dir / "registry.ini").GetString(kRecentSection, "File2"), "");
    EXPECT_EQ(OnUi([&] { return frame->CurrentStructure(); }), 3) << "the document stayed";

    // Open: the desktop's file dialog, the file's path typed.
    ASSERT_TRUE(corv::test::Key('O', wxMOD_CONTROL));
    ASSERT_TRUE(corv::test::WaitForModal());
    ASSERT_TRUE(corv::test::Type(chosen.string()));
    ASSERT_TRUE(corv::test::Key(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([&] { return frame->CurrentStructure() == 8; }));
    EXPECT_EQ(OnUi([&] { return frame->GetTitle().utf8_string(); }), FrameTitle(chosen.string()));
    EXPECT_EQ(OnUi([&] { return frame->RecentFiles(); }), (std::vector<std::string>{chosen.string(), first.string()}));

    // The first entry now is the chosen file; the second, the first file, opens its structure again.
    FileMenuCommand(2);
    ASSERT_TRUE(WaitUntil([&] { return frame->CurrentStructure() == 3; }));
    EXPECT_EQ(OnUi([&] { return frame->GetTitle().utf8_string(); }), FrameTitle(first.string()));
    EXPECT_EQ(prompt.Texts().size(), 1u);
}

// The print verb: the file opens and its page is printed, through the print dialog while no printer was
// chosen, and the window closes. The print-to verb names a printer; one that is not there is told, nothing is
// printed, and the window closes too; the desktop's file printer named prints into its file.
TEST_F(TrelvikShell, PrintVerbsOpenTheFilePrintItsPageAndEnd)
{
    const fs::path record = dir / "record.Zo";
    WriteZo(record, 4, {});
    const ShellCommand print = ParseShellCommand({"/p", record.string()});
    ASSERT_EQ(print.kind, ShellCommand::FilePrint);
    // The frame runs the verb as the program does at start; the print dialog comes before the window shows.
    CMainFrame* made = nullptr;
    OnUi([&] {
        made = new CMainFrame(*registry, prompt);
        made->CallAfter([made, print] { made->RunShellCommand(print); });
    });
    ASSERT_TRUE(corv::test::PrintToFileInPrintDialog());
    ASSERT_TRUE(WaitUntil([&] { return !wxTopLevelWindows.Find(made); })) << "the window stayed";
    fs::path pdf;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        if (entry.path().extension() == ".pdf") pdf = entry.path();
    ASSERT_FALSE(pdf.empty()) << "no page was printed";
    EXPECT_EQ(corv::test::PdfPageCount(pdf), 1);
    fs::remove(pdf);

    const ShellCommand printTo = ParseShellCommand({"/pt", record.string(), "No Such Printer", "driver", "port"});
    ASSERT_EQ(printTo.kind, ShellCommand::FilePrintTo);
    OnUi([&] {
        made = new CMainFrame(*registry, prompt);
        made->CallAfter([made, printTo] { made->RunShellCommand(printTo); });
    });
    ASSERT_TRUE(WaitUntil([&] { return !wxTopLevelWindows.Find(made); })) << "the window stayed";
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"The printer \"No Such Printer\" cannot be found; the page was not printed."});

    // The print-to verb naming the file printer the print dialog offers: the page goes into the file that
    // printer writes when it was chosen in the dialog above, with nothing asked or told.
    const ShellCommand printToFile = ParseShellCommand({"/pt", record.string(), "Print to File", "driver", "port"});
    OnUi([&] {
        made = new CMainFrame(*registry, prompt);
        made->CallAfter([made, printToFile] { made->RunShellCommand(printToFile); });
    });
    ASSERT_TRUE(WaitUntil([&] { return !wxTopLevelWindows.Find(made); })) << "the window stayed";
    EXPECT_EQ(corv::test::PdfPageCount(pdf), 1) << pdf;
    EXPECT_EQ(prompt.Texts().size(), 1u);
}

// What the shell passes on the command line.
TEST(ShellCommandLine, VerbsAndFilesAreTold)
{
    const fs::path existing = fs::temp_directory_path();
    struct Row {
        std::vector<std::string> arguments;
        ShellCommand expected;
    };
    const Row rows[] = {
        {{}, {}},
        {{"x.Zo"}, {ShellCommand::FileOpen, "x.Zo", ""}},
        {{"/p", "x.Zo"}, {ShellCommand::FilePrint, "x.Zo", ""}},
        {{"-P", "x.Zo"}, {ShellCommand::FilePrint, "x.Zo", ""}},
        {{"/pt", "x.Zo", "Office", "drv", "port"}, {ShellCommand::FilePrintTo, "x.Zo", "Office"}},
        {{"/dde"}, {}},
        {{"/home/someone/x.Zo"}, {ShellCommand::FileOpen, "/home/someone/x.Zo", ""}},
        {{"/p", "/home/someone/x.Zo"}, {ShellCommand::FilePrint, "/home/someone/x.Zo", ""}},
        {{existing.string()}, {ShellCommand::FileOpen, existing.string(), ""}},
    };
    for (const Row& row : rows) {
        const ShellCommand got = ParseShellCommand(row.arguments);
        EXPECT_EQ(got, row.expected) << (row.arguments.empty() ? std::string("(none)") : row.arguments.front()) << " -> "
                                     << got.kind << " " << got.file << " " << got.printer;
    }
}

}  // namespace
}  // namespace trelvik

int main(int argc, char** argv)
{
    return corv::test::RunWindowTests(argc, argv);
}
