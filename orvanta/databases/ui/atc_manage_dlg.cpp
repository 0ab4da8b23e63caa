/*
 * Lets the user edit the catalogue of AT commands and their classifications, and move commands to
 * and from .xlsx workbooks. Both editors work the same way: LoadList reads the catalogue into
 * m_rows, a click copies a row into the edits, and a button handler calls a catalogue function and
 * turns its AtcOutcome into a message, a reload or both. CAtcManageDlg starts with its six editing
 * buttons disabled until OnVerify accepts the password. From there it opens CAtcManageDlg_class
 * for the classifications and CExportFileDlg for a workbook's path, passing on its context or
 * message hook. An outcome of OpenFailed ends a handler without a message box.
 */
#include "orvanta/databases/ui/atc_manage_dlg.h"

#include "orvanta/controls/ui/shade_button.h"
#include "platform/bounded_file.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/question.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>

namespace corv {

namespace {

// The manager's message hook, or the desktop's box, with the icon given.
void ShowManagerMessage(const AtcManageContext& context, wxWindow* owner, const std::string& text, long icon)
{
    if (context.message)
        context.message(text, icon);
    else
        ShowDialogMessage(nullptr, owner, text, icon);
}

// The hook for the file dialog, whose boxes carry no icon.
std::function<void(const std::string&)> PlainMessage(const AtcManageContext& context)
{
    // An unset hook has to stay unset: a lambda around an empty std::function would itself count
    // as set, and calling it would throw std::bad_function_call.
    if (!context.message)
        return nullptr;
    // The hook is captured by value, so the returned function does not depend on how long the
    // context lives.
    return [message = context.message](const std::string& text) { message(text, 0); };
}

}  // namespace

namespace {

// Creates one button in the shaded look. The parent window owns it and deletes it along with its
// other children, so callers keep the pointer only to find or enable the button later.
controls::CShadeButton* EditorButton(wxWindow* parent, int id, const char* label)
{
    auto* button = new controls::CShadeButton(parent, id, label, wxDefaultPosition, wxSize(80, 28));
    ShadeLook(button);
    return button;
}

}  // namespace

// ---- CExportFileDlg ----

CExportFileDlg::CExportFileDlg(wxWindow* parent, bool import, std::function<void(const std::string&)> message)
    : wxDialog(parent, IDD, import ? "Import file select" : "Export file select"),
      m_bImport(import ? 1 : 0),
      m_message(std::move(message))
{
    ApplyGreyLook(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxStaticText(this, wxID_ANY, "Excel file path:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // Without wxTE_PROCESS_ENTER the edit would not send the wxEVT_TEXT_ENTER event bound below.
    m_path = new wxTextCtrl(this, IDC_PATH, wxString(), wxDefaultPosition, wxSize(320, -1), wxTE_PROCESS_ENTER);
    line->Add(m_path, 1, wxALIGN_CENTER_VERTICAL);
    line->Add(EditorButton(this, IDC_BROWSE, "..."), 0, wxLEFT, 6);
    top->Add(line, 0, wxEXPAND | wxALL, 10);
    // A file-name field that no code uses: part of the dialog, hidden and disabled with its label.
    for (wxWindow* unused : {static_cast<wxWindow*>(new wxStaticText(this, wxID_ANY, "Excel file name:")),
                             static_cast<wxWindow*>(new wxTextCtrl(this, IDC_FILE_NAME, wxString()))}) {
        unused->Hide();
        unused->Disable();
    }
    top->Add(EditorButton(this, wxID_OK, import ? "Import" : "Export"), 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 10);
    SetSizerAndFit(top);
    ApplyGreyLook(this);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    // Enter in the path edit presses the dialog's button.
    m_path->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOK(); });
    // Esc and the close box cancel; neither stands for the Import or Export button.
    EscapeCloses(this);
    CentreOnScreen();
}

void CExportFileDlg::OnBrowse()
{
    // Workbooks are read and written as .xlsx only: the dialog offers no other kind. It starts in the user's
    // own folder; for an export it is a save dialog, which takes a new name and asks before it replaces a file.
    const std::string home = wxGetHomeDir().utf8_string();
    CFileDialog_language dialog(m_bImport != 0, "xlsx",
                                (std::filesystem::path(home) / (m_bImport ? "Importfile.xlsx" : "Exportfile.xlsx")).string(),
                                "TO transfer file (*.xlsx)|*.xlsx||", this);
    // Cancelling leaves the path edit and an earlier agreement to replace a file as they were.
    if (dialog.DoModal() != wxID_OK || dialog.GetPathName().empty())
        return;
    m_path->ChangeValue(FromUtf8(dialog.GetPathName()));
    // Remembers the one name the save dialog has already asked about, so that OnOK does not ask
    // twice. If the user picks a.xlsx and then changes the edit to b.xlsx, the names differ and
    // OnOK asks about b.xlsx if it exists. An import replaces nothing and remembers no name.
    m_replaceAgreed = m_bImport ? std::string() : dialog.GetPathName();
}

// Closes the dialog with wxID_OK only once the path has passed each check. Every refusal returns
// with the dialog still open and the typed path in place, so the user can correct it. m_strPath is
// set last, and the opener reads it only after wxID_OK.
void CExportFileDlg::OnOK()
{
    const std::string path = ToUtf8(m_path->GetValue());
    if (path.empty()) {
        ShowDialogMessage(m_message, this, kEmptyPathText);
        return;
    }
    if (!m_bImport) {
        // What is there and no regular file is refused with the reason; a workbook that is there is replaced
        // only when the user says so (here, or in the file dialog that gave this name).
        if (Status kind = CheckReplaceable(path, static_cast<std::size_t>(-1)); !kind) {
            ShowDialogMessage(m_message, this, kind.error().text);
            return;
        }
        // With the error code argument, a check that fails is reported through ec and does not
        // throw out of the event handler.
        std::error_code ec;
        if (path != m_replaceAgreed && std::filesystem::exists(path, ec) &&
            AskQuestion(this, FromUtf8(path) + " already exists.\nDo you want to replace it?", GetTitle(),
                        wxYES_NO | wxICON_EXCLAMATION) != wxYES)
            return;
    }
    m_strPath = path;
    EndModal(wxID_OK);
}

// ---- CAtcManageDlg_class ----

CAtcManageDlg_class::CAtcManageDlg_class(wxWindow* parent, const AtcManageContext& context)
    : CGreyDialog(parent, IDD, "AT classification manage"), m_context(context)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_list = new controls::CSortListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(280, 240),
                                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    // Has to come before LoadList at the end of the constructor, which fills the list through
    // m_rows.
    m_rows.Attach(m_list);
    m_list->SetColumns(kColumnDefinition);
    // The saved state applies to columns that exist, so it is loaded after SetColumns. Without a
    // profile the widths of the column definition stay.
    if (m_context.profile)
        m_list->LoadColumnState(*m_context.profile);
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);
    auto* edits = new wxFlexGridSizer(2, 2, 4, 6);
    edits->Add(new wxStaticText(this, wxID_ANY, "Index:"), 0, wxALIGN_CENTER_VERTICAL);
    m_index = new wxTextCtrl(this, IDC_INDEX, wxString(), wxDefaultPosition, wxSize(180, -1));
    edits->Add(m_index, 1, wxEXPAND);
    edits->Add(new wxStaticText(this, wxID_ANY, "Classification:"), 0, wxALIGN_CENTER_VERTICAL);
    m_name = new wxTextCtrl(this, IDC_NAME, wxString(), wxDefaultPosition, wxSize(180, -1));
    edits->Add(m_name, 1, wxEXPAND);
    top->Add(edits, 0, wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(EditorButton(this, IDC_ADD, "Add"), 0, wxALL, 4);
    buttons->Add(EditorButton(this, IDC_DELETE, "Delete"), 0, wxALL, 4);
    buttons->Add(EditorButton(this, IDC_MODIFY, "Modify"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    SetSizerAndFit(top);
    ApplyGreyLook(this);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CAtcManageDlg_class::OnClickList, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnModify(); }, IDC_MODIFY);
    EscapeCloses(this);
    LoadList();
    CentreOnScreen();
}

CAtcManageDlg_class::~CAtcManageDlg_class()
{
    // The widths the user gave the columns are there the next time the dialog opens.
    if (m_context.profile) {
        // The list control is still alive here: child windows are destroyed by the base class
        // destructors, which run after this body.
        Registry profile = *m_context.profile;
        m_list->SaveColumnState(profile);
    }
}

void CAtcManageDlg_class::LoadList()
{
    // The texts are in column order, index and then name. The row's position, the first argument,
    // is not shown in this list.
    m_rows.Reload(LoadAtcClasses(m_context.db, m_context.log), [](std::size_t, const AtcClassRow& row) {
        return std::vector<std::string>{row.index, row.name};
    });
}

void CAtcManageDlg_class::OnClickList(wxListEvent& event)
{
    // Click also makes the row the hot one, on which Delete and Modify act. When it gives no row,
    // the edits keep their texts.
    if (const AtcClassRow* row = m_rows.Click(event.GetIndex())) {
        m_index->ChangeValue(FromUtf8(row->index));
        m_name->ChangeValue(FromUtf8(row->name));
    }
}

// Runs the checks that need no database first: both texts present, the index a number, the index
// not yet in the list. Each failure has its own message and leaves the edits as typed, so the user
// can correct them and press Add again.
void CAtcManageDlg_class::OnAdd()
{
    const std::string typed = ToUtf8(m_index->GetValue());
    const std::string name = ToUtf8(m_name->GetValue());
    if (typed.empty() || name.empty()) {
        Message(kEmptyText);
        return;
    }
    const auto index = ParseAtcClassIndex(typed);
    if (!index) {
        Message(kNotNumberText);
        return;
    }
    // Compares against the rows last loaded into the list. The parsed number is written back as
    // text for this, so the comparison does not depend on how the user spelled it.
    for (const AtcClassRow& row : m_rows.Rows()) {
        if (SameAtcClassIndex(row.index, std::to_string(*index))) {
            Message(kIndexExistsText);
            return;
        }
    }
    const AtcOutcome outcome = AddAtcClass(m_context.db, m_context.log, *index, name);
    if (outcome == AtcOutcome::OpenFailed)
        return;
    // Whatever is neither Done nor OpenFailed counts as a failed add, and the list is not
    // reloaded.
    if (outcome != AtcOutcome::Done) {
        Message(kAddFailedText);
        return;
    }
    Message(kAddDoneText);
    LoadList();
}

// Deletes the row last clicked and ignores the edits, so an index typed after the click has no
// effect. With no such row the button does nothing.
void CAtcManageDlg_class::OnDelete()
{
    const AtcClassRow* hot = m_rows.Hot();
    if (!hot)
        return;
    // hot points to a row that m_rows holds, so it must not be used after LoadList has replaced
    // the rows.
    const AtcOutcome outcome = DeleteAtcClass(m_context.db, m_context.log, hot->index);
    if (outcome == AtcOutcome::OpenFailed)
        return;
    if (outcome == AtcOutcome::Failed) {
        Message(kDeleteFailedText);
        return;
    }
    // A row that has gone from the catalogue is reported and then treated like a deleted one: the
    // reload takes it off the list. A successful delete shows no box, and the shorter list is the
    // answer.
    if (outcome == AtcOutcome::NoRow)
        Message(kRowGoneText);
    LoadList();
}

// Changes only the name of the hot row. The index identifies the row, so the index edit must still
// match it. A different index is refused and never taken as a renumbering.
void CAtcManageDlg_class::OnModify()
{
    const AtcClassRow* hot = m_rows.Hot();
    if (!hot) {
        Message(kSelectRowText);
        return;
    }
    const std::string typed = ToUtf8(m_index->GetValue());
    const std::string name = ToUtf8(m_name->GetValue());
    if (typed.empty() || name.empty()) {
        Message(kEmptyText);
        return;
    }
    // The update gets the stored index and not the typed one, so the row is addressed by exactly
    // the text it was loaded with.
    const std::string stored = hot->index;
    if (!SameAtcClassIndex(typed, stored)) {
        Message(kIndexChangedText);
        return;
    }
    const AtcOutcome outcome = ModifyAtcClass(m_context.db, m_context.log, stored, name);
    if (outcome == AtcOutcome::OpenFailed)
        return;
    if (outcome == AtcOutcome::Failed) {
        Message(kModifyFailedText);
        return;
    }
    // As in OnDelete, a missing row is reported and the reload then removes it from the list.
    if (outcome == AtcOutcome::NoRow)
        Message(kRowGoneText);
    LoadList();
}

void CAtcManageDlg_class::Message(const std::string& text) { ShowManagerMessage(m_context, this, text, 0); }

// ---- CAtcManageDlg ----

namespace {

struct ButtonInfo {
    int id;
    const char* label;
};
// The six locked buttons first, then Verify.
constexpr ButtonInfo kButtons[] = {
    {CAtcManageDlg::IDC_ADD, "Add"},       {CAtcManageDlg::IDC_DELETE, "Delete"},
    {CAtcManageDlg::IDC_MODIFY, "Modify"}, {CAtcManageDlg::IDC_MANAGE, "Manage"},
    {CAtcManageDlg::IDC_IMPORT, "Import"}, {CAtcManageDlg::IDC_EXPORT, "Export"},
    {CAtcManageDlg::IDC_VERIFY, "Verify"},
};
// Serves both as the count of locked buttons and as the index of Verify: kButtons[0] to [5] are
// locked and [6] is Verify, and m_buttons uses the same positions. A new locked button has to go
// before Verify in the table, and this number has to grow with it.
constexpr std::size_t kLockedButtons = 6;

}  // namespace

CAtcManageDlg::CAtcManageDlg(wxWindow* parent, AtcManageContext context)
    : CGreyDialog(parent, IDD, "AT commands manager", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_context(std::move(context))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_list = new controls::CFlatSortListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(690, 260),
                                             wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    m_rows.Attach(m_list);
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);

    auto* fields = new wxFlexGridSizer(2, 4, 6);
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(this, wxID_ANY, "Classification:"), 0, wxALIGN_CENTER_VERTICAL);
    m_class = new wxChoice(this, IDC_CLASS, wxDefaultPosition, wxSize(200, -1));
    fields->Add(m_class, 0);
    fields->Add(new wxStaticText(this, wxID_ANY, "Parameter reference:"), 0);
    m_refer = new wxTextCtrl(this, IDC_REFER, wxString(), wxDefaultPosition, wxSize(-1, 70),
                             wxTE_MULTILINE | wxTE_RICH2);
    fields->Add(m_refer, 1, wxEXPAND);
    fields->Add(new wxStaticText(this, wxID_ANY, "Function:"), 0);
    m_func = new wxTextCtrl(this, IDC_FUNC, wxString(), wxDefaultPosition, wxSize(-1, 50),
                            wxTE_MULTILINE | wxTE_RICH2);
    fields->Add(m_func, 1, wxEXPAND);
    top->Add(fields, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    // The command of the row last clicked, hidden with its label; the user cannot type one.
    (new wxStaticText(this, wxID_ANY, "AT command:"))->Hide();
    // Hidden but in use: OnClickList writes the command here and RowFromEdits reads it back, which
    // is how Add and Modify get the command.
    m_atc = new wxTextCtrl(this, IDC_ATC, wxString());
    m_atc->Hide();
    // "Exit" is part of the dialog but hidden: Esc and the close box end it.
    auto* exit = new wxButton(this, wxID_CANCEL, "Exit");
    exit->Hide();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Verify is left out of this loop because the password edit is placed between it and the
    // locked buttons.
    for (std::size_t i = 0; i < kLockedButtons; ++i) {
        m_buttons[i] = EditorButton(this, kButtons[i].id, kButtons[i].label);
        buttons->Add(m_buttons[i], 0, wxALL, 4);
    }
    buttons->AddSpacer(12);
    m_password = new wxTextCtrl(this, IDC_PASSWORD, wxString(), wxDefaultPosition, wxSize(110, -1), wxTE_PASSWORD);
    buttons->Add(m_password, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_buttons[kLockedButtons] = EditorButton(this, IDC_VERIFY, "Verify");
    buttons->Add(m_buttons[kLockedButtons], 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    SetSizerAndFit(top);
    ApplyGreyLook(this);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CAtcManageDlg::OnClickList, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnVerify(); }, IDC_VERIFY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnModify(); }, IDC_MODIFY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnManage(); }, IDC_MANAGE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, IDC_IMPORT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); }, IDC_EXPORT);
    EscapeCloses(this);

    // Needs the list, the buttons and the combo to exist, and m_rows to be attached to the list.
    OnInitDialog();
    CentreOnScreen();
}

// Looks only among the seven shaded buttons, so the hidden Exit button is not found here.
wxWindow* CAtcManageDlg::Button(int id) const { return FindButton(m_buttons, id); }

void CAtcManageDlg::OnInitDialog()
{
    // The order of the columns must match the order of the texts that LoadList returns for a row.
    m_list->AppendColumn("ID", wxLIST_FORMAT_CENTRE, 50);
    m_list->AppendColumn("Classification", wxLIST_FORMAT_LEFT, 100);
    m_list->AppendColumn("AT command", wxLIST_FORMAT_LEFT, 170);
    m_list->AppendColumn("Parameter reference", wxLIST_FORMAT_LEFT, 200);
    m_list->AppendColumn("Function", wxLIST_FORMAT_LEFT, 150);
    m_list->SetColumnCount(5);
    // Only OnVerify enables these buttons and nothing stores that it did, so each newly opened
    // dialog starts locked.
    for (std::size_t i = 0; i < kLockedButtons; ++i)
        m_buttons[i]->Disable();
    m_password->ChangeValue(wxString());
    LoadClasses();
    LoadList();
}

void CAtcManageDlg::LoadClasses()
{
    // Clearing also drops the current choice. After Manage a classification therefore has to be
    // chosen again, or a row clicked, before Add gets past its first check.
    m_class->Clear();
    for (const AtcClassRow& row : LoadAtcClasses(m_context.db, m_context.log))
        m_class->Append(FromUtf8(row.name));
}

// Turns each line break into one visible mark with a space on either side. "\r\n", a lone '\r' and
// a lone '\n' each count as one break, so "a\r\nb" gives one mark and "a\n\nb" gives two. Other
// bytes are copied one by one, which keeps UTF-8 intact because no byte of a multi-byte character
// equals '\r' or '\n'.
std::string CAtcManageDlg::ListCellText(std::string_view text)
{
    // A list row is one line high: a text of several lines would be drawn over the rows below it.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Steps over the '\n' of a pair, so that the next pass does not add a second mark. The
            // length is tested first because a '\r' may be the last character.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            line += " \u21B5 ";
            continue;
        }
        line += text[i];
    }
    return line;
}

void CAtcManageDlg::LoadList()
{
    // The ID column shows the number that Reload passes for the row, not a field of the record.
    // Only these cell texts are flattened. The records in m_rows keep their line breaks for the
    // edits and the export.
    m_rows.Reload(LoadAtcList(m_context.db, m_context.log), [](std::size_t i, const AtcListRow& row) {
        return std::vector<std::string>{std::to_string(i), ListCellText(row.className), ListCellText(row.atc),
                                        ListCellText(row.refer), ListCellText(row.func)};
    });
}

void CAtcManageDlg::OnVerify()
{
    const bool right = AtcEditPasswordMatches(ToUtf8(m_password->GetValue()), m_context.editPassword);
    // Emptied before the result is looked at, so the typed password does not stay in the edit
    // after a right or a wrong try.
    m_password->ChangeValue(wxString());
    // A wrong password changes no button, so it does not lock a dialog that is already unlocked.
    if (!right) {
        Message(kWrongPasswordText);
        return;
    }
    for (std::size_t i = 0; i < kLockedButtons; ++i)
        m_buttons[i]->Enable();
    Message(kVerifiedText);
}

void CAtcManageDlg::OnClickList(wxListEvent& event)
{
    // The list shows each text on one line; the edits get the catalogue's own texts.
    const AtcListRow* row = m_rows.Click(event.GetIndex());
    if (!row)
        return;
    // The search is case-sensitive. If the row's classification is not in the combo, FindString
    // gives wxNOT_FOUND, which clears the choice instead of leaving the previous row's
    // classification selected.
    m_class->SetSelection(m_class->FindString(FromUtf8(row->className), true));
    m_atc->ChangeValue(FromUtf8(row->atc));
    m_refer->ChangeValue(FromUtf8(row->refer));
    m_func->ChangeValue(FromUtf8(row->func));
}

// Collects the edits as a record. The values are given by position, in the order classification,
// command, parameter reference, function, so the order of the struct's members matters here. No
// choice in the combo gives an empty classification, which OnAdd rules out beforehand and OnModify
// passes on.
AtcListRow CAtcManageDlg::RowFromEdits() const
{
    const int selection = m_class->GetSelection();
    return {selection == wxNOT_FOUND ? std::string() : ToUtf8(m_class->GetString(static_cast<unsigned>(selection))),
            ToUtf8(m_atc->GetValue()), ToUtf8(m_refer->GetValue()), ToUtf8(m_func->GetValue())};
}

void CAtcManageDlg::OnAdd()
{
    if (m_class->GetSelection() == wxNOT_FOUND) {
        Message(kSelectClassText);
        return;
    }
    const AtcListRow row = RowFromEdits();
    if (row.atc.empty()) {
        Message(kEmptyCommandText);
        return;
    }
    // Only Done reloads the list. After each other outcome the list and the edits stay as they
    // are, so the user can change the input and try again.
    switch (AddAtcCommand(m_context.db, m_context.log, row)) {
    case AtcOutcome::OpenFailed:
        return;
    case AtcOutcome::ClassQueryFailed:
        Message(kAddQueryFailedText);
        return;
    case AtcOutcome::NoClass:
        Message(kAddNoClassText);
        return;
    case AtcOutcome::Failed:
    case AtcOutcome::NoRow:
        Message(kAddFailedText);
        return;
    case AtcOutcome::Done:
        Message(kAddDoneText);
        LoadList();
        return;
    }
}

// The row to delete is addressed by its command text, taken from the hot row and not from the
// edits.
void CAtcManageDlg::OnDelete()
{
    const AtcListRow* hot = m_rows.Hot();
    if (!hot)
        return;
    switch (DeleteAtcCommand(m_context.db, m_context.log, hot->atc)) {
    case AtcOutcome::OpenFailed:
        return;
    case AtcOutcome::Done:
        Message(kDeleteDoneText);
        LoadList();
        return;
    // The list was out of date, so it is reloaded even though nothing was deleted.
    case AtcOutcome::NoRow:
        Message(kCommandGoneText);
        LoadList();
        return;
    // Takes Failed as well as the two classification outcomes, which have no message of their own
    // for a delete.
    default:
        Message(kDeleteFailedText);
        return;
    }
}

void CAtcManageDlg::OnModify()
{
    const AtcListRow* hot = m_rows.Hot();
    if (!hot) {
        Message(kSelectRowText);
        return;
    }
    const AtcListRow row = RowFromEdits();
    // The update finds its row by the command, so a command that differs from the hot row's is
    // refused here. Otherwise the change could reach another row or none.
    if (row.atc != hot->atc) {
        Message(kRenameText);
        return;
    }
    switch (ModifyAtcCommand(m_context.db, m_context.log, row)) {
    case AtcOutcome::OpenFailed:
        return;
    case AtcOutcome::ClassQueryFailed:
        Message(kModifyQueryFailedText);
        return;
    case AtcOutcome::NoClass:
        Message(kModifyNoClassText);
        return;
    case AtcOutcome::Failed:
        Message(kModifyFailedText);
        return;
    case AtcOutcome::NoRow:
        Message(kCommandGoneText);
        LoadList();
        return;
    // Success shows no box: the reloaded list shows the changed texts.
    case AtcOutcome::Done:
        LoadList();
        return;
    }
}

void CAtcManageDlg::OnManage()
{
    {
        // The inner block destroys the dialog, and so saves its column widths, before the combo is
        // filled again. The result of ShowModal is not needed: the dialog writes each change to
        // the catalogue at once, so the classifications are reloaded however it was closed.
        CAtcManageDlg_class dialog(this, m_context);
        dialog.ShowModal();
    }
    LoadClasses();
}

void CAtcManageDlg::OnExport()
{
    CExportFileDlg dialog(this, false, PlainMessage(m_context));
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::vector<WorkbookRow> rows;
    rows.reserve(m_rows.Rows().size());
    // In the order the list shows them, with the catalogue's own texts, line breaks included (the list shows
    // each cell on one line).
    for (const AtcListRow* row : m_rows.Shown())
        rows.push_back({row->className, row->atc, row->refer, row->func});
    // Declared outside the block so that the result outlives the busy cursor, which ends with the
    // block. The message box then appears with the normal cursor.
    Status written;
    {
        wxBusyCursor wait;
        written = WriteAtcWorkbook(dialog.m_strPath, rows);
    }
    if (written)
        Message(kFinishedText, wxICON_INFORMATION);
    else
        Message(written.error().text);
}

void CAtcManageDlg::OnImport()
{
    // The file must open before the path is asked for; the import itself opens it again for its transaction.
    if (auto session = DbSession::OpenForChange(m_context.db); !session) {
        // The reason goes to the log only, and the user is not asked for a path that could not be
        // used.
        LogOpenFailure(m_context.log, __FILE__, __LINE__, session.error().text);
        return;
    }
    CExportFileDlg dialog(this, true, PlainMessage(m_context));
    if (dialog.ShowModal() != wxID_OK)
        return;
    AtcImportReport report;
    // Stays empty when the workbook was read, so the test below tells a reading failure from an
    // import that ran. Until then no box is shown, as the busy cursor is still on.
    std::string error;
    {
        wxBusyCursor wait;
        // The workbook is read completely before the catalogue is touched, so a file that cannot
        // be read changes no row.
        auto rows = ReadAtcWorkbook(dialog.m_strPath);
        if (rows)
            report = ImportAtcRows(m_context.db, m_context.log, *rows);
        else
            error = rows.error().text;
    }
    if (!error.empty()) {
        Message(error);
        return;
    }
    if (report.outcome == AtcOutcome::OpenFailed)
        return;
    // Reloads after every outcome except OpenFailed, so the list shows what the catalogue holds
    // after the import, whatever the summary goes on to say.
    LoadList();
    // One box for the whole import: a row's note never waits for a click before the next row is read. The
    // rows it names want a look; "Finished" alone is news.
    const bool clean = report.unclassified.empty() && report.refused.empty();
    // A single unclassified or refused row is enough for the warning icon, even if all the others
    // went in.
    Message(AtcImportSummary(report), clean ? wxICON_INFORMATION : wxICON_WARNING);
}

void CAtcManageDlg::Message(const std::string& text, long icon)
{
    ShowManagerMessage(m_context, this, text, icon);
}

}  // namespace corv
