/*
 * Shows the APN catalogue as a list with one line of edits below it, and adds, changes, deletes
 * and imports rows in the database that the context names. LoadList reads the rows into m_rows and
 * the list, a click copies the clicked row into the edits, and RecordFromEdits turns the edits
 * back into a record for Add or Modify. Modify and Delete act on the row clicked last, by its
 * rowid. A change that succeeds ends in another LoadList, so the list follows the database.
 */
#include "orvanta/databases/ui/apn_list_dlg.h"

#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/controls/ui/sort_list_ctrl.h"

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corv {

namespace {

// The title serves as list heading and as label above the edit, and the width is shared in the
// same way, so that one entry describes both.
struct ColumnInfo {
    const char* title;
    int width;
    int editId;
};

// Columns of the list and the edits below it, in column order.
constexpr ColumnInfo kColumnInfo[CApnListDlg::kColumns] = {
    {"ID", 50, CApnListDlg::IDC_ID},
    {"MCC", 55, CApnListDlg::IDC_MCC},
    {"MNC", 55, CApnListDlg::IDC_MNC},
    {"Dial No.", 55, CApnListDlg::IDC_DIAL_NO},
    {"APN", 80, CApnListDlg::IDC_APN},
    {"APN type", 80, CApnListDlg::IDC_APN_TYPE},
    {"User name", 80, CApnListDlg::IDC_USER_NAME},
    {"Password", 80, CApnListDlg::IDC_PASSWORD},
    {"URL", 150, CApnListDlg::IDC_URL},
    {"Proxy address", 100, CApnListDlg::IDC_PROXY},
    {"Port", 40, CApnListDlg::IDC_PORT},
    {"Profile name", 150, CApnListDlg::IDC_PROFILE},
    {"Country", 100, CApnListDlg::IDC_COUNTRY},
};
// Both positions count the ID column, which a record does not have. Column c of a record is
// therefore column c + 1 here: the type is 4 in the record and 5 in the list.
constexpr int kTypeColumn = 5;
constexpr int kPasswordColumn = 7;

}  // namespace

CApnListDlg::CApnListDlg(wxWindow* parent, ApnListContext context)
    : CGreyDialog(parent, IDD, "APN list", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_context(std::move(context))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_list = new controls::CFlatSortListCtrl(this, IDC_APN_LIST, wxDefaultPosition, wxSize(1000, 320),
                                             wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    m_rows.Attach(m_list);
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);

    // The grid fills row by row, so all the labels have to be added before the first edit to stand
    // above them.
    auto* line = new wxFlexGridSizer(2, kColumns, 2, 4);
    for (const ColumnInfo& column : kColumnInfo)
        line->Add(new wxStaticText(this, wxID_ANY, column.title));
    for (int c = 0; c < kColumns; ++c) {
        const ColumnInfo& column = kColumnInfo[c];
        // Narrow columns get an edit of at least 60: Port is 40 wide in the list and 60 here.
        const wxSize size(std::max(column.width, 60), -1);
        // The type has a choice instead of a text edit and m_edits gets no entry for it, so loops
        // over the edits have to pass over this column.
        if (c == kTypeColumn) {
            m_type = new wxChoice(this, column.editId, wxDefaultPosition, size);
            line->Add(m_type, 0, wxEXPAND);
            continue;
        }
        long style = 0;
        // The ID is the position in the list and not part of the record, so it can only be read.
        if (c == 0)
            style |= wxTE_READONLY;
        if (c == kPasswordColumn)
            style |= wxTE_PASSWORD;
        auto* edit = new wxTextCtrl(this, column.editId, wxString(), wxDefaultPosition, size, style);
        m_edits[static_cast<std::size_t>(c)] = edit;
        line->Add(edit, 0, wxEXPAND);
    }
    top->Add(line, 0, wxLEFT | wxRIGHT, 8);
    // The field of an authority code, which no code uses: part of the dialog, hidden and disabled.
    for (wxWindow* unused : {static_cast<wxWindow*>(new wxStaticText(this, wxID_ANY, "Edit autority code:")),
                             static_cast<wxWindow*>(new wxTextCtrl(this, IDC_AUTHORITY_CODE))}) {
        unused->Hide();
        unused->Disable();
    }

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::array<std::pair<int, const char*>, 4> buttonInfo = {
        {{IDC_ADD, "Add"}, {IDC_DELETE, "Delete"}, {IDC_MODIFY, "Modify"}, {IDC_IMPORT, "import"}}};
    for (std::size_t i = 0; i < buttonInfo.size(); ++i) {
        auto* button = new controls::CShadeButton(this, buttonInfo[i].first, buttonInfo[i].second, wxDefaultPosition,
                                                  wxSize(90, 28));
        // Stored before the loop ends because Button(), used just below to hide the import, and
        // OnInitDialog both look in m_buttons.
        m_buttons[i] = button;
        buttons->Add(button, 0, wxALL, 6);
    }
    // The import replaces the whole catalogue; its button is part of the dialog but never shown.
    Button(IDC_IMPORT)->Hide();
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    SetSizerAndFit(top);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CApnListDlg::OnClickList, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnModify(); }, IDC_MODIFY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, IDC_IMPORT);
    EscapeCloses(this);

    // Comes after all controls exist, since it shades the buttons, fills the choice and loads the
    // list.
    OnInitDialog();
    CentreOnScreen();
}

wxWindow* CApnListDlg::Button(int id) const { return FindButton(m_buttons, id); }

void CApnListDlg::OnInitDialog()
{
    for (controls::CShadeButton* button : m_buttons)
        ShadeLook(button);
    for (int c = 0; c < kColumns; ++c)
        m_list->AppendColumn(kColumnInfo[c].title, c == 0 ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT,
                             kColumnInfo[c].width);
    m_list->SetColumnCount(kColumns);
    m_type->Clear();
    // The order matters: the selected position is itself the stored type number, 0 for Internet
    // and 1 for WAP.
    m_type->Append("Internet");
    m_type->Append("WAP");
    m_type->SetSelection(wxNOT_FOUND);
    LoadList();
}

void CApnListDlg::LoadList()
{
    // Rows are addressed by rowid: after a reload the row last clicked has to be clicked again.
    m_rows.Reload(LoadApnRows(m_context.db, m_context.log).rows, [](std::size_t i, const ApnRow& row) {
        const auto columns = row.record.Columns();
        // The ID shown is the position counted from 1, not the rowid, so the rows below a deleted
        // one move up by one.
        std::vector<std::string> texts{std::to_string(i + 1)};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c + 1 == kTypeColumn)
                texts.emplace_back(ApnTypeName(columns[c]));
            else if (c + 1 == kPasswordColumn)
                texts.push_back(MaskSecret(columns[c]));
            else
                texts.push_back(columns[c]);
        }
        return texts;
    });
}

void CApnListDlg::OnClickList(wxListEvent& event)
{
    // The list shows the password masked; the edit line gets the row itself, from the rows loaded.
    const ApnRow* row = m_rows.Click(event.GetIndex());
    // Without a row for the clicked position, the edits keep what they hold.
    if (!row)
        return;
    const auto columns = row->record.Columns();
    m_edits[0]->ChangeValue(std::to_string(m_rows.HotIndex() + 1));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c + 1 == kTypeColumn) {
            // The stored text is turned into its name and back into a number; when that gives
            // kApnTypeNone, the choice is left with nothing selected.
            const int type = ApnTypeFromName(ApnTypeName(columns[c]));
            m_type->SetSelection(type == kApnTypeNone ? wxNOT_FOUND : type);
            continue;
        }
        m_edits[c + 1]->ChangeValue(FromUtf8(columns[c]));
    }
}

// The reverse of OnClickList: gathers the edits in record order, skipping the ID. A choice with
// nothing selected is stored as kApnTypeNone.
ApnRecord CApnListDlg::RecordFromEdits() const
{
    std::array<std::string, ApnRecord::kColumns> columns;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c + 1 == kTypeColumn) {
            const int selection = m_type->GetSelection();
            columns[c] = std::to_string(selection == wxNOT_FOUND ? kApnTypeNone : selection);
        } else {
            columns[c] = ToUtf8(m_edits[c + 1]->GetValue());
        }
    }
    return ApnRecord::FromColumns(columns);
}

bool CApnListDlg::EditsComplete(const ApnRecord& record)
{
    // These four are required; the other fields, the type among them, may stay empty. The message
    // is shown here, so callers just return.
    if (record.MCC.empty() || record.MNC.empty() || record.DialNo.empty() || record.APN.empty()) {
        Message(kIncompleteText);
        return false;
    }
    return true;
}

void CApnListDlg::OnAdd()
{
    const ApnRecord record = RecordFromEdits();
    if (!EditsComplete(record))
        return;
    const ApnChangeResult result = AddApnRecord(m_context.db, m_context.log, record);
    // Ends without a message from this dialog, and the edits keep their content for another try.
    if (result.outcome == ApnOutcome::OpenFailed)
        return;
    if (result.outcome != ApnOutcome::Done) {
        Message(kAddFailedText);
        return;
    }
    Message(kAddDoneText);
    LoadList();
}

void CApnListDlg::OnDelete()
{
    const ApnRow* hot = m_rows.Hot();
    if (!hot) {
        Message(kDeleteSelectText);
        return;
    }
    ReportHotRowChange(DeleteApnRow(m_context.db, m_context.log, hot->rowid).outcome, kDeleteFailedText,
                       kDeleteDoneText);
}

void CApnListDlg::OnModify()
{
    // The selection is checked before the edits, so with no row clicked the user is told that
    // first, even if fields are empty as well.
    const ApnRow* hot = m_rows.Hot();
    if (!hot) {
        Message(kModifySelectText);
        return;
    }
    const ApnRecord record = RecordFromEdits();
    if (!EditsComplete(record))
        return;
    // Writes all the fields and not just the changed ones. That works for the password because the
    // click put the real text, not the mask, into its edit.
    ReportHotRowChange(ModifyApnRow(m_context.db, m_context.log, hot->rowid, record).outcome, kModifyFailedText,
                       kModifyDoneText);
}

// The common end of Delete and Modify, which differ only in their texts. The outcome decides
// whether the list is loaded again.
void CApnListDlg::ReportHotRowChange(ApnOutcome outcome, const char* failedText, const char* doneText)
{
    switch (outcome) {
    case ApnOutcome::OpenFailed:
        return;
    case ApnOutcome::Failed:
        Message(failedText);
        return;
    // The row was in the list but is no longer in the database, so the list is out of date and is
    // loaded again although nothing was changed.
    case ApnOutcome::NoRow:
        Message(kRowGoneText);
        LoadList();
        return;
    case ApnOutcome::Done:
        Message(doneText);
        LoadList();
        return;
    }
}

void CApnListDlg::OnImport()
{
    std::optional<std::filesystem::path> file;
    // A chooser in the context takes the place of the file dialog; if it returns no path, that
    // counts as a cancel.
    if (m_context.chooseImportFile) {
        file = m_context.chooseImportFile();
    } else {
        wxFileDialog dialog(this, "Import APN list", wxString(), wxString(), "Text files (*.txt)|*.txt|All files|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK)
            file = std::filesystem::path(ToUtf8(dialog.GetPath()));
    }
    if (!file)
        return;
    const auto read = ReadApnImportFile(*file);
    if (!read) {
        // A file that is not there gives no lines; one that cannot be read is named with the reason.
        if (read.error().kind != ErrorKind::NotFound)
            Message(read.error().text);
        return;
    }
    const std::vector<std::string>& lines = *read;
    // A file without lines ends here, before the import could replace the catalogue with nothing.
    if (lines.empty())
        return;
    const ApnImportReport report = ImportApnLines(m_context.db, m_context.log, lines);
    // The report may carry a message whatever the outcome, so it is shown before the outcome is
    // looked at.
    if (!report.message.empty())
        Message(report.message);
    if (report.outcome == ApnOutcome::Done)
        LoadList();
}

// All messages of the dialog go through here, so the message entry of the context is passed along
// with each of them.
void CApnListDlg::Message(const std::string& text) { ShowDialogMessage(m_context.message, this, text); }

}  // namespace corv
