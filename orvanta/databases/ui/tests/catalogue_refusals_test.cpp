// The catalogue editors when a change cannot be made, driven the way a user drives them: the APN list and
// the AT commands manager while another program holds the catalogue file in a transaction of its own, the
// manager's guards before a change, a class, a row or the whole file that another program removed, and the
// classification manager's refusal to change an index. Every refusal names what was not done and leaves the catalogue and the list as
// they were. The tests run on a thread of their own while the application's event loop runs the dialogs.
#include "orvanta/core/ui/testing/modal_dialog_fixture.h"
#include "orvanta/databases/tests/atc_fixture.h"
#include "orvanta/databases/ui/apn_list_dlg.h"
#include "orvanta/databases/ui/atc_manage_dlg.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace corv {
namespace catalogue_refusals_test {
namespace {

using test::TempDir;

// Another program's transaction on a catalogue, held while the object lives: "BEGIN IMMEDIATE;" lets others
// read the file but not change it, "BEGIN EXCLUSIVE;" lets nobody read it either.
class CatalogueHold {
public:
    CatalogueHold(const DbLocation& db, const char* begin)
    {
        if (sqlite3_open_v2(db.path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        sqlite3_key(m_db, db.key.data(), static_cast<int>(db.key.size()));
        m_held = sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~CatalogueHold()
    {
        if (m_held)
            sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    CatalogueHold(const CatalogueHold&) = delete;
    CatalogueHold& operator=(const CatalogueHold&) = delete;
    bool held() const { return m_held; }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// The rows of a table as texts, read apart from the program.
std::vector<std::string> TableRows(const DbLocation& db, const char* select)
{
    std::vector<std::string> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_key(handle, db.key.data(), static_cast<int>(db.key.size()));
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle, select, -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                std::string row;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row += (c ? "|" : "") + std::string(text ? text : "");
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    return rows;
}

class ApnListRefusals : public test::ModalDialogFixture<CApnListDlg> {
protected:
    void SetUp() override
    {
        db = test::MakeApnDb(dir.path / "APN.db", {test::Row("262", "01", "internet.t-d1.de", "0", "", "t-d1"),
                                                   test::Row("234", "10", "wap.o2.co.uk", "1", "o2wap", "password")});
        ApnListContext context;
        context.db = db;
        context.message = RecordMessage();
        OpenWith(context);
    }

    TempDir dir;
    DbLocation db;
};

TEST_F(ApnListRefusals, ChangesTheCatalogueRefusesAreToldAndChangeNothing)
{
    const std::vector<std::string> before = TableRows(db, "SELECT * FROM APN;");
    ASSERT_EQ(before.size(), 2u);
    ClickRow(1, 60);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 1; }));
    TypeOver([this] { return dialog->Edit(4); }, "mobile.o2.co.uk");

    {
        CatalogueHold hold(db, "BEGIN IMMEDIATE;");
        ASSERT_TRUE(hold.held());
        const struct {
            int button;
            const char* told;
        } rows[] = {
            {CApnListDlg::IDC_DELETE, CApnListDlg::kDeleteFailedText},
            {CApnListDlg::IDC_MODIFY, CApnListDlg::kModifyFailedText},
            {CApnListDlg::IDC_ADD, CApnListDlg::kAddFailedText},
        };
        for (const auto& row : rows) {
            ClickButton(row.button);
            EXPECT_EQ(NextMessage(), row.told);
        }
    }
    EXPECT_EQ(TableRows(db, "SELECT * FROM APN;"), before);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(1, 4), "wap.o2.co.uk");
    EXPECT_EQ(dialog->HotItem(), 1) << "the row clicked stays the one a change acts on";

    // The other program done, the same Modify goes through.
    ClickButton(CApnListDlg::IDC_MODIFY);
    EXPECT_EQ(NextMessage(), CApnListDlg::kModifyDoneText);
    EXPECT_EQ(Cell(1, 4), "mobile.o2.co.uk");
    EXPECT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// A row another program deleted after the list loaded: Delete and Modify of the row clicked say it is gone,
// change no other row, bring nothing back, and show the list as the catalogue now holds it.
TEST_F(ApnListRefusals, ARowDeletedBehindTheListIsToldGone)
{
    const struct {
        int item;  // the row clicked, then deleted by the other program
        const char* apn;
        int button;
        int rowsAfter;
    } rows[] = {
        {1, "wap.o2.co.uk", CApnListDlg::IDC_DELETE, 1},
        {0, "internet.t-d1.de", CApnListDlg::IDC_MODIFY, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.apn);
        ClickRow(row.item, 60);
        ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == row.item; }));
        ASSERT_EQ(Cell(row.item, 4), row.apn);
        test::RawSql(db.path, db.key, std::string("DELETE FROM APN WHERE APN='") + row.apn + "';");
        const std::vector<std::string> left = TableRows(db, "SELECT * FROM APN;");
        ClickButton(row.button);
        EXPECT_EQ(NextMessage(), CApnListDlg::kRowGoneText);
        ASSERT_TRUE(test::WaitUntil([&] { return Rows() == row.rowsAfter; }));
        EXPECT_EQ(TableRows(db, "SELECT * FROM APN;"), left);
    }
    EXPECT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// The catalogue file removed from its folder behind the list: each change says it failed, the list stays as
// it was, and no file is made in its place.
TEST_F(ApnListRefusals, ACatalogueRemovedBehindTheListFailsEachChange)
{
    ClickRow(1, 60);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 1; }));
    ASSERT_TRUE(std::filesystem::remove(db.path));
    const struct {
        int button;
        const char* told;
    } rows[] = {
        {CApnListDlg::IDC_DELETE, CApnListDlg::kDeleteFailedText},
        {CApnListDlg::IDC_MODIFY, CApnListDlg::kModifyFailedText},
        {CApnListDlg::IDC_ADD, CApnListDlg::kAddFailedText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.told);
        ClickButton(row.button);
        EXPECT_EQ(NextMessage(), row.told);
    }
    EXPECT_EQ(Rows(), 2);
    EXPECT_FALSE(std::filesystem::exists(db.path));
    EXPECT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

class AtcManagerRefusals : public test::ModalDialogFixture<CAtcManageDlg> {
protected:
    void SetUp() override
    {
        db = test::MakeAtcDb(dir.path / "ATC.db", {{"1", "Basic"}, {"2", "SMS"}},
                             {{"ATE", "1", "ATE<value>", "Command echo"},
                              {"AT+CMGF", "2", "+CMGF=<mode>", "Message format"}});
        OpenWith(AtcManageContext{db, nullptr, "Velmark",
                                  [record = RecordMessage()](const std::string& text, long) { record(text); }});
        TypeOver([this] { return dialog->PasswordEdit(); }, "Velmark");
        ClickButton(CAtcManageDlg::IDC_VERIFY);
        ASSERT_EQ(NextMessage(), CAtcManageDlg::kVerifiedText);
    }
    void ChooseClass(int item)
    {
        wxChoice* choice = test::OnUi([this] { return dialog->ClassCombo(); });
        ASSERT_TRUE(test::ChooseEntry(choice, item));
    }
    void ClickCommandRow(int item)
    {
        ClickRow(item, 70);
        ASSERT_TRUE(test::WaitUntil([this, item] { return dialog->HotItem() == item; }));
    }

    TempDir dir;
    DbLocation db;
};

TEST_F(AtcManagerRefusals, AddModifyAndDeleteSayWhyNothingChanged)
{
    const char* const commands = "SELECT * FROM ATC;";
    const std::vector<std::string> before = TableRows(db, commands);

    // Nothing chosen yet: Add asks for a class; with a class but no row clicked the command is empty.
    ClickButton(CAtcManageDlg::IDC_ADD);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kSelectClassText);
    ChooseClass(1);
    ClickButton(CAtcManageDlg::IDC_ADD);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kEmptyCommandText);

    // While another program holds the catalogue every change says which step failed.
    ClickCommandRow(1);
    const struct {
        const char* begin;
        int button;
        const char* told;
    } holds[] = {
        {"BEGIN EXCLUSIVE;", CAtcManageDlg::IDC_ADD, CAtcManageDlg::kAddQueryFailedText},
        {"BEGIN EXCLUSIVE;", CAtcManageDlg::IDC_MODIFY, CAtcManageDlg::kModifyQueryFailedText},
        {"BEGIN IMMEDIATE;", CAtcManageDlg::IDC_ADD, CAtcManageDlg::kAddFailedText},
        {"BEGIN IMMEDIATE;", CAtcManageDlg::IDC_MODIFY, CAtcManageDlg::kModifyFailedText},
        {"BEGIN IMMEDIATE;", CAtcManageDlg::IDC_DELETE, CAtcManageDlg::kDeleteFailedText},
    };
    for (const auto& hold : holds) {
        SCOPED_TRACE(std::string(hold.begin) + " " + hold.told);
        CatalogueHold held(db, hold.begin);
        ASSERT_TRUE(held.held());
        ClickButton(hold.button);
        EXPECT_EQ(NextMessage(), hold.told);
    }
    EXPECT_EQ(TableRows(db, commands), before);
    EXPECT_EQ(Rows(), 2);

    // A class that another program removed after the manager listed it.
    test::RawSql(db.path, db.key, "DELETE FROM ATCCLASS WHERE MyIndex='2';");
    ClickButton(CAtcManageDlg::IDC_ADD);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kAddNoClassText);
    ClickButton(CAtcManageDlg::IDC_MODIFY);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kModifyNoClassText);
    EXPECT_EQ(TableRows(db, commands), before);

    // The command field is part of the form but hidden: shown here, a command typed over the clicked one's is
    // refused by Modify.
    ChooseClass(0);
    wxTextCtrl* atc = test::OnUi([this] {
        auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CAtcManageDlg::IDC_ATC));
        edit->Show();
        edit->SetFocus();
        return edit;
    });
    ASSERT_TRUE(test::WaitUntil([atc] { return atc->HasFocus(); }));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& keys) {
        keys.Char('a', wxMOD_CONTROL);
        keys.Text("AT+CMGS");
    }));
    ASSERT_TRUE(test::WaitUntil([atc] { return atc->GetValue() == "AT+CMGS"; }));
    ClickButton(CAtcManageDlg::IDC_MODIFY);
    EXPECT_EQ(NextMessage(), CAtcManageDlg::kRenameText);
    EXPECT_EQ(TableRows(db, commands), before);

    EXPECT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// A command another program deleted after the manager listed it: Delete and Modify of the row clicked say it
// is gone, bring nothing back, and show the list as the catalogue now holds it.
TEST_F(AtcManagerRefusals, ACommandDeletedBehindTheListIsToldGone)
{
    const struct {
        int item;
        const char* atc;
        int button;
        int rowsAfter;
    } rows[] = {
        {1, "AT+CMGF", CAtcManageDlg::IDC_DELETE, 1},
        {0, "ATE", CAtcManageDlg::IDC_MODIFY, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.atc);
        ClickCommandRow(row.item);
        ASSERT_EQ(Cell(row.item, 2), row.atc);
        test::RawSql(db.path, db.key, std::string("DELETE FROM ATC WHERE atc='") + row.atc + "';");
        const std::vector<std::string> left = TableRows(db, "SELECT * FROM ATC;");
        ClickButton(row.button);
        EXPECT_EQ(NextMessage(), CAtcManageDlg::kCommandGoneText);
        ASSERT_TRUE(test::WaitUntil([&] { return Rows() == row.rowsAfter; }));
        EXPECT_EQ(TableRows(db, "SELECT * FROM ATC;"), left);
    }
    EXPECT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// The catalogue file removed from its folder behind the list: each change says which step failed, the list
// stays as it was, and no file is made in its place.
TEST_F(AtcManagerRefusals, ACatalogueRemovedBehindTheListFailsEachChange)
{
    ClickCommandRow(1);
    ASSERT_TRUE(std::filesystem::remove(db.path));
    const struct {
        int button;
        const char* told;
    } rows[] = {
        {CAtcManageDlg::IDC_ADD, CAtcManageDlg::kAddQueryFailedText},
        {CAtcManageDlg::IDC_MODIFY, CAtcManageDlg::kModifyQueryFailedText},
        {CAtcManageDlg::IDC_DELETE, CAtcManageDlg::kDeleteFailedText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.told);
        ClickButton(row.button);
        EXPECT_EQ(NextMessage(), row.told);
    }
    EXPECT_EQ(Rows(), 2);
    EXPECT_FALSE(std::filesystem::exists(db.path));
    EXPECT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// The classification manager keeps an index: Modify of a row under another index is refused, and the index
// the user typed is not stored; its changes refused by the catalogue say so.
TEST_F(AtcManagerRefusals, TheClassificationManagerRefusesToChangeAnIndexAndTellsRefusedChanges)
{
    ClickButton(CAtcManageDlg::IDC_MANAGE);
    const auto classes = [] { return test::ShownTopLevel<CAtcManageDlg_class>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return classes() && classes()->IsShownOnScreen(); }));
    test::OnUi([&] {
        classes()->Raise();
        return true;
    });
    ASSERT_TRUE(test::WaitUntil([&] { return classes()->IsActive(); }));
    test::ClickAt(test::OnUi([&] {
        wxRect rect;
        classes()->List()->GetItemRect(1, rect);
        return classes()->List()->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height / 2));
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return classes()->HotItem() == 1; }));
    TypeOver([&] { return classes()->IndexEdit(); }, "7");
    TypeOver([&] { return classes()->NameEdit(); }, "Messages");
    ClickWindow([&] { return classes()->FindWindow(CAtcManageDlg_class::IDC_MODIFY); });
    EXPECT_EQ(NextMessage(), CAtcManageDlg_class::kIndexChangedText);
    const std::vector<std::string> before{"1|Basic", "2|SMS"};
    EXPECT_EQ(TableRows(db, "SELECT * FROM ATCCLASS;"), before);

    // While another program writes the catalogue, each change of a class says it failed.
    {
        CatalogueHold hold(db, "BEGIN IMMEDIATE;");
        ASSERT_TRUE(hold.held());
        const struct {
            const char* index;
            int button;
            const char* told;
        } rows[] = {
            {"7", CAtcManageDlg_class::IDC_ADD, CAtcManageDlg_class::kAddFailedText},
            {"2", CAtcManageDlg_class::IDC_MODIFY, CAtcManageDlg_class::kModifyFailedText},
            {"2", CAtcManageDlg_class::IDC_DELETE, CAtcManageDlg_class::kDeleteFailedText},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.told);
            TypeOver([&] { return classes()->IndexEdit(); }, row.index);
            ClickWindow([&] { return classes()->FindWindow(row.button); });
            EXPECT_EQ(NextMessage(), row.told);
        }
    }
    EXPECT_EQ(TableRows(db, "SELECT * FROM ATCCLASS;"), before);

    // A class another program deleted after the list loaded: Modify and Delete of the row clicked say it is
    // gone and show the classes the catalogue now holds.
    const struct {
        int item;
        const char* index;
        int button;
        int rowsAfter;
    } gone[] = {
        {1, "2", CAtcManageDlg_class::IDC_MODIFY, 1},
        {0, "1", CAtcManageDlg_class::IDC_DELETE, 0},
    };
    for (const auto& row : gone) {
        SCOPED_TRACE(std::string("class ") + row.index);
        test::ClickAt(test::OnUi([&] {
            wxRect rect;
            classes()->List()->GetItemRect(row.item, rect);
            return classes()->List()->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height / 2));
        }));
        ASSERT_TRUE(test::WaitUntil([&] { return classes()->HotItem() == row.item; }));
        ASSERT_EQ(test::OnUi([&] { return classes()->IndexEdit()->GetValue().utf8_string(); }), row.index);
        TypeOver([&] { return classes()->NameEdit(); }, "Renamed");
        test::RawSql(db.path, db.key, std::string("DELETE FROM ATCCLASS WHERE MyIndex='") + row.index + "';");
        ClickWindow([&] { return classes()->FindWindow(row.button); });
        EXPECT_EQ(NextMessage(), CAtcManageDlg_class::kRowGoneText);
        ASSERT_TRUE(test::WaitUntil(
            [&] { return test::OnUi([&] { return classes()->List()->GetItemCount(); }) == row.rowsAfter; }));
    }
    EXPECT_TRUE(TableRows(db, "SELECT * FROM ATCCLASS;").empty());

    EXPECT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([&] { return classes() == nullptr; }));
    EXPECT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

}  // namespace
}  // namespace catalogue_refusals_test
}  // namespace corv
