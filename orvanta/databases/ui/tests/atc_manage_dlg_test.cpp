// The AT commands manager under a virtual display, driven the way a user drives it: the password typed and
// verified, rows clicked, texts typed, buttons clicked, the classification manager and the workbook path
// dialog opened from its buttons and closed by their own buttons and keys. The tests run on a thread of
// their own while the application's event loop runs the dialogs' modal loops.
#include "orvanta/databases/tests/atc_fixture.h"
#include "orvanta/databases/ui/atc_manage_dlg.h"
#include "orvanta/core/ui/testing/modal_dialog_fixture.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/ui_thread.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corv {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

class AtcManageDialogTest : public test::ModalDialogFixture<CAtcManageDlg> {
protected:
    void SetUp() override
    {
        db = test::MakeAtcDb(dir.path / "ATC.db", {{"1", "Basic"}, {"2", "SMS"}},
                             {{"ATE", "1", "ATE<value>", "Command echo"},
                              {"AT+CMGF", "2", "+CMGF=<mode>", "Message format"},
                              {"AT+CSCA", "2", "+CSCA=<sca>", "Service centre"}});
    }

    void Open()
    {
        OpenWith(AtcManageContext{db, nullptr, "Velmark",
                                  [record = RecordMessage()](const std::string& text, long) { record(text); }});
    }
    void ClickRow(int item) { ModalDialogFixture::ClickRow(item, 70); }
    void TypeInto(const std::function<wxTextCtrl*()>& edit, const std::string& text) { TypeOver(edit, text); }
    // The virtual display has no window manager to hand a new dialog the keyboard.
    void Activate(const std::function<wxWindow*()>& find)
    {
        ASSERT_TRUE(test::WaitUntil([&] { return find() && find()->IsShownOnScreen(); }));
        test::OnUi([&] {
            find()->Raise();
            return true;
        });
        ASSERT_TRUE(test::WaitUntil([&] { return static_cast<wxTopLevelWindow*>(find())->IsActive(); }));
    }
    bool Unlocked()
    {
        return test::OnUi([&] {
            for (int id : {CAtcManageDlg::IDC_ADD, CAtcManageDlg::IDC_DELETE, CAtcManageDlg::IDC_MODIFY,
                           CAtcManageDlg::IDC_MANAGE, CAtcManageDlg::IDC_IMPORT, CAtcManageDlg::IDC_EXPORT})
                if (!dialog->Button(id)->IsEnabled())
                    return false;
            return true;
        });
    }
    void Verify(const std::string& password, const char* reply)
    {
        TypeInto([this] { return dialog->PasswordEdit(); }, password);
        ClickButton(CAtcManageDlg::IDC_VERIFY);
        EXPECT_EQ(NextMessage(), reply);
        EXPECT_TRUE(test::OnUi([&] { return dialog->PasswordEdit()->IsEmpty(); }));
    }
    // Opens the path dialog with Import or Export, types the path and presses its button.
    void ExchangeWorkbook(int button, const std::filesystem::path& file)
    {
        ClickButton(button);
        const auto pathDialog = [] { return static_cast<wxWindow*>(test::ShownTopLevel<CExportFileDlg>()); };
        Activate(pathDialog);
        EXPECT_EQ(test::OnUi([] { return std::string(test::ShownTopLevel<CExportFileDlg>()->GetTitle().utf8_str()); }),
                  button == CAtcManageDlg::IDC_IMPORT ? "Import file select" : "Export file select");
        ClickWindow([] { return test::ShownTopLevel<CExportFileDlg>()->FindWindow(wxID_OK); });
        EXPECT_EQ(NextMessage(), CExportFileDlg::kEmptyPathText);
        TypeInto([] { return test::ShownTopLevel<CExportFileDlg>()->PathEdit(); }, file.string());
        ClickWindow([] { return test::ShownTopLevel<CExportFileDlg>()->FindWindow(wxID_OK); });
        ASSERT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<CExportFileDlg>() == nullptr; }));
    }

    TempDir dir;
    DbLocation db;
};

TEST_F(AtcManageDialogTest, EditsStayLockedUntilThePasswordIsVerified)
{
    Open();
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 0), "0");
    EXPECT_EQ(Cell(1, 1), "SMS");
    EXPECT_EQ(Cell(1, 2), "AT+CMGF");
    EXPECT_FALSE(Unlocked());
    Verify("velmark", CAtcManageDlg::kWrongPasswordText);
    EXPECT_FALSE(Unlocked());
    Verify("Velmark", CAtcManageDlg::kVerifiedText);
    EXPECT_TRUE(Unlocked());
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

TEST_F(AtcManageDialogTest, ModifiesAddsAndDeletesCommandsAndManagesClasses)
{
    Open();
    Verify("Velmark", CAtcManageDlg::kVerifiedText);
    ClickButton(CAtcManageDlg::IDC_MODIFY);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kSelectRowText);

    // A click shows the row's class and texts; Modify keeps the command and changes its texts.
    ClickRow(1);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 1; }));
    EXPECT_EQ(test::OnUi([&] { return dialog->ClassCombo()->GetStringSelection().ToStdString(); }), "SMS");
    EXPECT_EQ(test::OnUi([&] { return dialog->ReferEdit()->GetValue().ToStdString(); }), "+CMGF=<mode>");
    TypeInto([this] { return dialog->ReferEdit(); }, "+CMGF=[<mode>]");
    ClickButton(CAtcManageDlg::IDC_MODIFY);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->List()->GetItemText(1, 3) == "+CMGF=[<mode>]"; }));

    // Add stores the shown command a second time; Delete removes every row with its text.
    ClickButton(CAtcManageDlg::IDC_ADD);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kAddDoneText);
    EXPECT_EQ(Rows(), 4);
    ClickRow(3);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 3; }));
    ClickButton(CAtcManageDlg::IDC_DELETE);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kDeleteDoneText);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(1, 2), "AT+CSCA");

    // The classification manager: indexes are whole numbers, compared by value.
    ClickButton(CAtcManageDlg::IDC_MANAGE);
    const auto classes = [] { return test::ShownTopLevel<CAtcManageDlg_class>(); };
    Activate([&] { return static_cast<wxWindow*>(classes()); });
    EXPECT_EQ(test::OnUi([&] { return classes()->List()->GetItemCount(); }), 2);
    struct Case {
        const char* index;
        const char* name;
        const char* reply;
    };
    for (const Case& c : {Case{"01", "Again", CAtcManageDlg_class::kIndexExistsText},
                          Case{"A1", "Letters", CAtcManageDlg_class::kNotNumberText},
                          Case{"", "Nothing", CAtcManageDlg_class::kEmptyText},
                          Case{"5", "Packet", CAtcManageDlg_class::kAddDoneText}}) {
        TypeInto([&] { return classes()->IndexEdit(); }, c.index);
        TypeInto([&] { return classes()->NameEdit(); }, c.name);
        ClickWindow([&] { return classes()->FindWindow(CAtcManageDlg_class::IDC_ADD); });
        EXPECT_EQ(NextMessage(), c.reply) << c.index;
    }
    EXPECT_EQ(test::OnUi([&] { return classes()->List()->GetItemCount(); }), 3);
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return classes() == nullptr; }));
    EXPECT_EQ(test::OnUi([&] { return dialog->ClassCombo()->FindString("Packet"); }), 2);

    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// The path dialog's "..." offers the one kind of workbook that is read and written, .xlsx, in a chooser with
// its own caption and buttons: "Save as" and "&save" for the export, "Open" and "&OK" for the import.
TEST_F(AtcManageDialogTest, WorkbookChoiceOffersOnlyWhatIsRead)
{
    Open();
    Verify("Velmark", CAtcManageDlg::kVerifiedText);
    for (const int button : {CAtcManageDlg::IDC_EXPORT, CAtcManageDlg::IDC_IMPORT}) {
        SCOPED_TRACE(button);
        ClickButton(button);
        Activate([] { return static_cast<wxWindow*>(test::ShownTopLevel<CExportFileDlg>()); });
        ClickWindow([] { return test::ShownTopLevel<CExportFileDlg>()->FindWindow(CExportFileDlg::IDC_BROWSE); });
        const auto chooser = [] { return static_cast<wxWindow*>(test::ShownTopLevel<CFileChooserDialog>()); };
        Activate(chooser);
        const auto offered = test::OnUi([] {
            std::vector<std::string> kinds;
            for (wxWindow* child : test::ShownTopLevel<CFileChooserDialog>()->GetChildren())
                if (auto* choice = dynamic_cast<wxChoice*>(child))
                    for (unsigned i = 0; i < choice->GetCount(); ++i)
                        kinds.push_back(choice->GetString(i).utf8_string());
            return kinds;
        });
        EXPECT_EQ(offered, std::vector<std::string>{"TO transfer file (*.xlsx)"});
        const std::string name =
            test::OnUi([] { return test::ShownTopLevel<CFileChooserDialog>()->NameEdit()->GetValue().utf8_string(); });
        EXPECT_EQ(name, button == CAtcManageDlg::IDC_IMPORT ? "Importfile.xlsx" : "Exportfile.xlsx");
        // The chooser's own caption and buttons: a save dialog for the export, an open one for the import.
        const auto labels = test::OnUi([] {
            CFileChooserDialog* shown = test::ShownTopLevel<CFileChooserDialog>();
            return std::vector<std::string>{shown->GetTitle().utf8_string(),
                                            shown->FindWindow(wxID_OK)->GetLabel().utf8_string(),
                                            shown->FindWindow(wxID_CANCEL)->GetLabel().utf8_string()};
        });
        EXPECT_EQ(labels, button == CAtcManageDlg::IDC_IMPORT
                              ? (std::vector<std::string>{"Open", "&OK", "&CANCEL "})
                              : (std::vector<std::string>{"Save as", "&save", "&CANCEL "}));
        test::Key(WXK_ESCAPE);
        ASSERT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<CFileChooserDialog>() == nullptr; }));
        // The path typed instead: the export writes it, the import reads it back.
        Activate([] { return static_cast<wxWindow*>(test::ShownTopLevel<CExportFileDlg>()); });
        TypeInto([] { return test::ShownTopLevel<CExportFileDlg>()->PathEdit(); }, (dir.path / "both.xlsx").string());
        ClickWindow([] { return test::ShownTopLevel<CExportFileDlg>()->FindWindow(wxID_OK); });
        ASSERT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<CExportFileDlg>() == nullptr; }));
        EXPECT_EQ(NextMessage(), CAtcManageDlg::kFinishedText);
    }
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// Export onto a workbook that is there asks first, and Return answers No (the file stays); Yes replaces it.
// What is no regular file is refused with the reason; "..." is a save dialog that starts in the user's own
// folder and takes a new name.
TEST_F(AtcManageDialogTest, ExportAsksBeforeReplacingAndStartsInTheUsersFolder)
{
    const std::filesystem::path home = dir.path / "home";
    std::filesystem::create_directories(home);
    const char* const savedHome = std::getenv("HOME");
    const std::string oldHome = savedHome ? savedHome : "";
    ::setenv("HOME", home.c_str(), 1);
    const auto kept = dir.path / "kept.xlsx";
    std::ofstream(kept, std::ios::binary) << "old workbook";
    const auto fifo = dir.path / "fifo.xlsx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto fileText = [&kept] {
        std::ifstream in(kept, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto pathDialog = [] { return static_cast<wxWindow*>(test::ShownTopLevel<CExportFileDlg>()); };
    const auto export_ = [] { return test::ShownTopLevel<CExportFileDlg>()->FindWindow(wxID_OK); };

    Open();
    Verify("Velmark", CAtcManageDlg::kVerifiedText);
    ClickButton(CAtcManageDlg::IDC_EXPORT);
    Activate(pathDialog);
    TypeInto([] { return test::ShownTopLevel<CExportFileDlg>()->PathEdit(); }, fifo.string());
    ClickWindow(export_);
    EXPECT_NE(NextMessage().find("is a FIFO, not a regular file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    TypeInto([] { return test::ShownTopLevel<CExportFileDlg>()->PathEdit(); }, kept.string());
    const std::string question = kept.string() + " already exists.\nDo you want to replace it?";
    ClickWindow(export_);
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    EXPECT_EQ(test::ModalMessage(), question);
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([&] { return test::ShownTopLevel<CExportFileDlg>() != nullptr; }));
    EXPECT_EQ(fileText(), "old workbook");
    ClickWindow(export_);
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    EXPECT_EQ(test::ModalMessage(), question);
    ASSERT_TRUE(test::CloseModalByButton(wxID_YES));
    ASSERT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<CExportFileDlg>() == nullptr; }));
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kFinishedText);
    auto rows = ReadAtcWorkbook(kept);
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    EXPECT_EQ(rows->size(), 4u);

    // "...": a save dialog in the user's folder that takes a name not there yet.
    ClickButton(CAtcManageDlg::IDC_EXPORT);
    Activate(pathDialog);
    ClickWindow([] { return test::ShownTopLevel<CExportFileDlg>()->FindWindow(CExportFileDlg::IDC_BROWSE); });
    const auto chooser = [] { return static_cast<wxWindow*>(test::ShownTopLevel<CFileChooserDialog>()); };
    Activate(chooser);
    EXPECT_EQ(test::OnUi([] { return test::ShownTopLevel<CFileChooserDialog>()->Folder(); }), home.string());
    TypeInto([] { return test::ShownTopLevel<CFileChooserDialog>()->NameEdit(); }, "new.xlsx");
    ClickWindow([] { return test::ShownTopLevel<CFileChooserDialog>()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<CFileChooserDialog>() == nullptr; }));
    EXPECT_EQ(test::OnUi([] { return test::ShownTopLevel<CExportFileDlg>()->PathEdit()->GetValue().utf8_string(); }),
              (home / "new.xlsx").string());
    ClickWindow(export_);
    ASSERT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<CExportFileDlg>() == nullptr; }));
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kFinishedText);
    EXPECT_TRUE(ReadAtcWorkbook(home / "new.xlsx").ok());

    if (savedHome)
        ::setenv("HOME", oldHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// Esc in the path dialog cancels it: no message, nothing exported or imported, the manager stays.
TEST_F(AtcManageDialogTest, EscapeCancelsThePathDialog)
{
    Open();
    Verify("Velmark", CAtcManageDlg::kVerifiedText);
    for (const int button : {CAtcManageDlg::IDC_EXPORT, CAtcManageDlg::IDC_IMPORT}) {
        SCOPED_TRACE(button);
        ClickButton(button);
        Activate([] { return static_cast<wxWindow*>(test::ShownTopLevel<CExportFileDlg>()); });
        test::Key(WXK_ESCAPE);
        ASSERT_TRUE(test::WaitUntil([] { return test::ShownTopLevel<CExportFileDlg>() == nullptr; }));
        EXPECT_FALSE(closed.load());
        EXPECT_EQ(Rows(), 3);
    }
    EXPECT_TRUE(messages.All().empty()) << messages.All().front();
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

TEST_F(AtcManageDialogTest, ExportsTheListAndImportsAWorkbook)
{
    Open();
    Verify("Velmark", CAtcManageDlg::kVerifiedText);
    const auto exported = dir.path / "Exportfile.xlsx";
    ExchangeWorkbook(CAtcManageDlg::IDC_EXPORT, exported);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kFinishedText);
    auto rows = ReadAtcWorkbook(exported);
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[2], (WorkbookRow{"SMS", "AT+CMGF", "+CMGF=<mode>", "Message format"}));

    // Our own export imported again adds nothing; a new row is added and listed.
    rows->push_back({"Basic", "AT+CFUN", "+CFUN=<fun>", "Phone functionality"});
    const auto imported = dir.path / "Importfile.xlsx";
    std::vector<WorkbookRow> body(rows->begin() + 1, rows->end());
    ASSERT_TRUE(WriteAtcWorkbook(imported, body));
    ExchangeWorkbook(CAtcManageDlg::IDC_IMPORT, imported);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kFinishedText);
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(Cell(3, 2), "AT+CFUN");

    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// A command whose texts hold line breaks, exported and imported again through the manager's buttons after
// it was removed, comes back as it was, and the list shows it as before.
TEST_F(AtcManageDialogTest, ExportAndImportKeepLineBreaksInTheTexts)
{
    test::RawSql(db.path, db.key,
                 "INSERT INTO ATC VALUES ('AT+CGREG','1','AT+CGREG=[<n>]'||char(13,10)||'0 disable'||char(13,10)||"
                 "'1 enable _x0041_','Network'||char(10)||'registration');");
    const AtcListRow cgreg{"Basic", "AT+CGREG", "AT+CGREG=[<n>]\r\n0 disable\r\n1 enable _x0041_",
                           "Network\nregistration"};
    Open();
    Verify("Velmark", CAtcManageDlg::kVerifiedText);
    ASSERT_EQ(Rows(), 4);
    std::vector<std::string> shown;
    for (int column = 1; column <= 4; ++column)
        shown.push_back(Cell(3, column));
    const auto exported = dir.path / "Exportfile.xlsx";
    ExchangeWorkbook(CAtcManageDlg::IDC_EXPORT, exported);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kFinishedText);

    test::RawSql(db.path, db.key, "DELETE FROM ATC WHERE atc='AT+CGREG';");
    ExchangeWorkbook(CAtcManageDlg::IDC_IMPORT, exported);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kFinishedText);
    ASSERT_EQ(Rows(), 4);
    const auto list = LoadAtcList(db, nullptr);
    EXPECT_EQ(std::count(list.begin(), list.end(), cgreg), 1) << "the command did not come back as it was";
    for (int column = 1; column <= 4; ++column)
        EXPECT_EQ(Cell(3, column), shown[static_cast<std::size_t>(column - 1)]);

    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// A cell of the list is one line: each line break of a catalogue text shows as one mark.
TEST(AtcManagerList, LineBreaksShowAsMarks)
{
    const std::pair<const char*, const char*> rows[] = {
        {"+CMGF=<mode>", "+CMGF=<mode>"},
        {"0: PDU\r\n1: text", "0: PDU \u21B5 1: text"},
        {"a\nb\rc", "a \u21B5 b \u21B5 c"},
        {"\r\n\r\n", " \u21B5  \u21B5 "},
        {"", ""},
    };
    for (const auto& [text, shown] : rows)
        EXPECT_EQ(CAtcManageDlg::ListCellText(text), shown) << text;
}

// The screen point of a column's header: the header sits above the first row; `along` pixels into the column.
wxPoint HeaderPoint(wxListCtrl* list, int column, int along = 12)
{
    wxRect first;
    list->GetItemRect(0, first);
    int x = 0;
    for (int c = 0; c < column; ++c)
        x += list->GetColumnWidth(c);
    return list->ClientToScreen(wxPoint(x + along, first.y - 8));
}

// Header clicks sort the list; an export then writes the rows in the order shown.
TEST_F(AtcManageDialogTest, HeaderClicksSortTheCommandsAndTheRowClickedStaysTheOneChanged)
{
    Open();
    Verify("Velmark", CAtcManageDlg::kVerifiedText);
    const auto commands = [this] {
        std::vector<std::string> out;
        for (int r = 0; r < Rows(); ++r)
            out.push_back(Cell(r, 2));
        return out;
    };
    // Text order, byte by byte: "+" before "E"; a second click on the same header reverses it.
    test::ClickAt(test::OnUi([&] { return HeaderPoint(dialog->List(), 2); }));
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->List()->SortColumn() == 2; }));
    EXPECT_EQ(commands(), (std::vector<std::string>{"AT+CMGF", "AT+CSCA", "ATE"}));
    test::ClickAt(test::OnUi([&] { return HeaderPoint(dialog->List(), 2, 60); }));
    ASSERT_TRUE(test::WaitUntil([&] { return !dialog->List()->SortAscending(); }));
    EXPECT_EQ(commands(), (std::vector<std::string>{"ATE", "AT+CSCA", "AT+CMGF"}));
    // Export writes the rows as the list shows them now, not in load order.
    const auto exported = dir.path / "Sorted.xlsx";
    ExchangeWorkbook(CAtcManageDlg::IDC_EXPORT, exported);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kFinishedText);
    const auto sheet = ReadAtcWorkbook(exported);
    ASSERT_TRUE(sheet.ok()) << sheet.error().text;
    std::vector<std::string> written;
    for (std::size_t r = 1; r < sheet->size(); ++r)
        written.push_back((*sheet)[r][1]);
    EXPECT_EQ(written, (std::vector<std::string>{"ATE", "AT+CSCA", "AT+CMGF"}));

    // The row clicked moves with the next sort; what was typed meanwhile stays, and Modify changes that command.
    ClickRow(2);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 2; }));
    TypeInto([this] { return dialog->FuncEdit(); }, "Text or PDU mode");
    test::ClickAt(test::OnUi([&] { return HeaderPoint(dialog->List(), 0); }));
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->List()->SortColumn() == 0; }));
    EXPECT_EQ(commands(), (std::vector<std::string>{"ATE", "AT+CMGF", "AT+CSCA"}));
    EXPECT_EQ(dialog->HotItem(), 1);
    EXPECT_TRUE(test::OnUi([&] { return dialog->List()->GetItemState(1, wxLIST_STATE_SELECTED) != 0; }));
    EXPECT_EQ(test::OnUi([&] { return dialog->FuncEdit()->GetValue().ToStdString(); }), "Text or PDU mode");
    ClickButton(CAtcManageDlg::IDC_MODIFY);
    ASSERT_TRUE(test::WaitUntil([&] { return Rows() == 3 && Cell(1, 4) == "Text or PDU mode"; }));
    EXPECT_EQ(Cell(1, 2), "AT+CMGF");
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// The classes' list keeps the widths the user dragged its columns to, from one opening to the next.
TEST_F(AtcManageDialogTest, ClassListKeepsItsColumnWidthsInTheProfile)
{
    AtcManageContext context{db, nullptr, "Velmark", [this](const std::string& text, long) { messages.Add(text); },
                             Registry::AtPath(dir.path / "registry.ini")};
    std::atomic<CAtcManageDlg_class*> classes{nullptr};
    std::atomic<bool> ended{false};
    const auto open = [&] {
        ended = false;
        ASSERT_TRUE(RunOnUi([&] {
            CAtcManageDlg_class dlg(nullptr, context);
            classes = &dlg;
            dlg.ShowModal();
            classes = nullptr;
            ended = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([&] { return classes.load(); }));
    };
    const auto width = [&] { return test::OnUi([&] { return classes.load()->List()->GetColumnWidth(0); }); };

    open();
    ASSERT_EQ(width(), 50) << "the width of the column definition";
    EXPECT_EQ(test::OnUi([&] { return classes.load()->List()->GetColumnWidth(1); }), 200);
    // The border between the two columns, dragged 60 pixels to the right.
    const wxPoint border = test::OnUi([&] { return HeaderPoint(classes.load()->List(), 1, 0); });
    test::MovePointerTo(border);
    test::Send([](wxUIActionSimulator& mouse) { mouse.MouseDown(); });
    test::MovePointerTo(border + wxPoint(60, 0));
    test::Send([](wxUIActionSimulator& mouse) { mouse.MouseUp(); });
    ASSERT_TRUE(test::WaitUntil([&] { return width() > 90; })) << width();
    const int dragged = width();
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return ended.load(); }));

    open();
    EXPECT_EQ(width(), dragged);
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return ended.load(); }));

    // Without a profile nothing is kept: the definition's widths again.
    context.profile.reset();
    open();
    EXPECT_EQ(width(), 50);
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return ended.load(); }));
}

}  // namespace
}  // namespace corv
