/*
 * Runs a modal file chooser built from plain wx controls, and a variant with other labels and its
 * own placement. Typed names, double-clicked files and the OK button all end in OnOk, which either
 * enters a folder, refuses the name and stays open, or stores the path and closes. Each change of
 * folder goes through GoTo and each change of filter through Refill, which rebuilds m_entries and
 * the visible list together. The other handlers rely on those two matching row for row.
 */
#include "platform/wx/file_dialog_language.h"

#include "platform/bounded_file.h"
#include "platform/wx/message_box.h"
#include "platform/wx/question.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

namespace corv {

CFileChooserDialog::Labels CFileChooserDialog::PlainLabels(bool open)
{
    // The values are matched to the fields of Labels by position, so the order here must follow
    // the struct.
    return {open ? "Open" : "Save as", open ? "&Open" : "&Save", "&Cancel", "File &name:", "&Look in:",
            "Files of &type:"};
}

CFileChooserDialog::CFileChooserDialog(wxWindow* parent, bool open, const std::string& defaultExtension,
                                       const std::string& initialFile, const std::string& filter,
                                       const Labels& labels)
    : wxDialog(parent, wxID_ANY, labels.caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_bOpen(open),
      m_filters(ParseFileFilter(filter))
{
    m_defaultExtension = defaultExtension;
    // An extension of blanks alone counts as none, so OnOk then leaves a typed name as it is.
    if (!m_defaultExtension.empty() && m_defaultExtension.find_first_not_of(' ') == std::string::npos)
        m_defaultExtension.clear();

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(1);
    grid->Add(new wxStaticText(this, wxID_ANY, labels.folder), 0, wxALIGN_CENTER_VERTICAL);
    m_folderText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    grid->Add(m_folderText, 1, wxEXPAND);
    // Fills the cell left of the list, so that the list lands in the second column, in the row
    // that grows.
    grid->AddSpacer(0);
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(460, 260));
    grid->Add(m_list, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, labels.fileName), 0, wxALIGN_CENTER_VERTICAL);
    // Without wxTE_PROCESS_ENTER the edit would send no wxEVT_TEXT_ENTER, and the binding to OnOk
    // below would never run.
    m_name = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(m_name, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, labels.fileType), 0, wxALIGN_CENTER_VERTICAL);
    m_type = new wxChoice(this, wxID_ANY);
    // Appended in the order of m_filters, because Refill uses the selected index to look up the
    // pattern.
    for (const auto& f : m_filters)
        m_type->Append(wxString::FromUTF8(f.caption));
    m_type->SetSelection(0);
    grid->Add(m_type, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, labels.ok);
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, labels.cancel));
    ok->SetDefault();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // The initial name may carry a folder ("/fw/*.*"): the dialog opens there. A name with a wildcard only
    // says which files to show, so it does not go into the name edit.
    std::error_code ec;
    const InitialChoice initial = SplitInitialFile(initialFile, std::filesystem::current_path(ec).string());
    m_name->ChangeValue(wxString::FromUTF8(initial.name));
    // Comes after the controls are made and a filter is selected, since GoTo fills the list
    // through Refill.
    GoTo(initial.folder);

    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnListSelected(); });
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnListActivated(); });
    m_type->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Refill(); });
    m_name->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOk(); });
    // Handled here without Skip, so the toolkit's own OK handling does not close the dialog before
    // OnOk has accepted the name.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    m_name->SetFocus();
}

void CFileChooserDialog::GoTo(const std::string& folder)
{
    std::error_code ec;
    // Resolves links and "..", so "/fw/sub/.." shows as "/fw" when sub is a plain folder. A
    // failure is reported in ec, and the folder is then kept as given.
    const auto canonical = std::filesystem::weakly_canonical(folder, ec);
    m_folder = ec ? folder : canonical.string();
    m_folderText->ChangeValue(wxString::FromUTF8(m_folder));
    Refill();
}

void CFileChooserDialog::Refill()
{
    const int type = m_type->GetSelection();
    // With no selection the index is -1, and the pattern falls back to "*".
    const std::string pattern = type >= 0 && type < static_cast<int>(m_filters.size())
                                    ? m_filters[static_cast<std::size_t>(type)].pattern
                                    : std::string("*");
    m_entries = ListFolder(m_folder, pattern);
    wxArrayString items;
    // Row 0 is "..", which has no entry in m_entries: row n stands for m_entries[n - 1], so row 3
    // is m_entries[2].
    items.Add("..");
    for (const auto& e : m_entries)
        items.Add(wxString::FromUTF8(e.name) + (e.isFolder ? "/" : ""));
    m_list->Set(items);
}

void CFileChooserDialog::OnListSelected()
{
    const int at = m_list->GetSelection();
    // Row 0 and "no selection" (-1) are both left out here. A folder's name is not copied either,
    // so a name already typed survives a click on a folder.
    if (at >= 1 && !m_entries[static_cast<std::size_t>(at - 1)].isFolder)
        m_name->ChangeValue(wxString::FromUTF8(m_entries[static_cast<std::size_t>(at - 1)].name));
}

void CFileChooserDialog::OnListActivated()
{
    const int at = m_list->GetSelection();
    if (at == 0) {
        // The parent of "/" is "/" itself, so ".." at the root just lists it again.
        GoTo(std::filesystem::path(m_folder).parent_path().string());
    } else if (at >= 1) {
        // A copy, because GoTo replaces m_entries and a reference into it would dangle.
        const FolderEntry entry = m_entries[static_cast<std::size_t>(at - 1)];
        if (entry.isFolder) {
            GoTo((std::filesystem::path(m_folder) / entry.name).string());
        } else {
            m_name->ChangeValue(wxString::FromUTF8(entry.name));
            // Takes the same way as the OK button, so a double click in a save dialog still asks
            // before replacing.
            OnOk();
        }
    }
}

void CFileChooserDialog::OnOk()
{
    const std::string typed = m_name->GetValue().utf8_string();
    if (typed.empty())
        return;
    std::string path = ResolveTypedName(m_folder, typed);
    std::error_code ec;
    // Tested before the extension is added: with "txt" as default, the folder "sub" would
    // otherwise be looked for as "sub.txt".
    if (std::filesystem::is_directory(path, ec)) {
        m_name->ChangeValue("");
        GoTo(path);
        return;
    }
    if (!m_defaultExtension.empty() && std::filesystem::path(path).extension().empty()) {
        std::string extension = m_defaultExtension;
        // Strips leading stars and dots: "*.txt" and ".txt" both give "txt", so "notes" becomes
        // "notes.txt". "*.*" leaves nothing, and the name stays without an extension.
        extension.erase(0, extension.find_first_not_of("*."));
        if (!extension.empty())
            path += "." + extension;
    }
    // A FIFO, a device or a folder behind a name would block or make no sense as a file to read or to save:
    // the dialog says why it does not take the name and stays for another.
    if (Status kind = m_bOpen ? CheckRegularFile(path) : CheckReplaceable(path, static_cast<std::size_t>(-1)); !kind) {
        // An open dialog passes over a missing file without a message; a save dialog shows every
        // refusal.
        if (!m_bOpen || kind.error().kind != ErrorKind::NotFound) {
            ShowMessageBox(wxString::FromUTF8(kind.error().text), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
            // The dialog takes the keys again, in the name the user is to change.
            Raise();
            m_name->SetFocus();
        }
        return;  // an open dialog takes only an existing file
    }
    if (!m_bOpen && !ReplaceAllowed(path))
        return;  // the user keeps the file: the dialog stays for another name
    // Set only once all checks have passed, so a refused or cancelled choice never reaches
    // GetPathName.
    m_path = path;
    EndModal(wxID_OK);
}

bool CFileChooserDialog::ReplaceAllowed(const std::string& path)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and brings up the question.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return true;
    // Escape and the close box leave the question without a Yes: the file stays as it is.
    const wxString question = wxString::FromUTF8(path) + " already exists.\nDo you want to replace it?";
    return AskQuestion(this, question, GetTitle(), wxYES_NO | wxICON_EXCLAMATION) == wxYES;
}

CFileChooserDialog::Labels CFileDialog_language::FormLabels(bool open, FileDialogLanguageForm form)
{
    const wxString ok = form == FileDialogLanguageForm::PackageTool ? "&OK " : open ? "&OK" : "&save";
    return {open ? "Open" : "Save as", ok, "&CANCEL ", "&File name:", "&Searchrange:", "&File type:"};
}

CFileDialog_language::CFileDialog_language(bool open, const std::string& defaultExtension,
                                           const std::string& initialFile, const std::string& filter,
                                           wxWindow* parent, FileDialogLanguageForm form)
    : CFileChooserDialog(parent, open, defaultExtension, initialFile, filter, FormLabels(open, form))
{
    if (form != FileDialogLanguageForm::PlacedOverMainWindow)
        return;
    // Over the program's main window, wherever that window stands; without one it opens where the toolkit
    // puts it.
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // The application may name this dialog as its top window when it has no other, hence the test
    // against this. With the main window's client origin at (100, 80), the dialog moves to (405,
    // 130).
    if (main && main != this && main->IsShown())
        Move(main->ClientToScreen(wxPoint(0, 0)) + wxPoint(305, 50));
}

}  // namespace corv
