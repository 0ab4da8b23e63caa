/*
 * Takes the user from a chosen BIN file to a written package, with an optional MD5 check between.
 * The edits are the state the handlers share: choosing a BIN file also fills in a proposed package
 * path, and checking or generating reads the paths from the edits at each press. The work itself
 * is done by functions outside the dialog, whose results are turned into text and shown through
 * Say. The constructor lays out the groups and binds each button to its handler.
 */
#include "fota/ui/package_tool_dlg.h"

#include "fota/fota_package.h"
#include "fota/md5_check.h"
#include "fota/ui/message_box.h"
#include "platform/md5.h"
#include "platform/wx/browse_folder.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/question.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corv::fota {

namespace {

constexpr const char* kCaption = "CorvFOTA Package Tool";

// The dialog's icon (its big and small form): a firmware package, a box with the download arrow on its lid.
wxIcon PackageIcon(int size)
{
    // All coordinates are fractions of size, multiplied before dividing so that the integer
    // division loses little. One drawing thus serves both 32 and 16 pixels.
    wxBitmap picture(size, size);
    {
        // The inner scope destroys the DC, which releases the bitmap, before the icon copies it.
        wxMemoryDC dc(picture);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0xB0, 0x7A, 0x3C)));
        // For size 32 the box starts at (4, 12) and is 24 wide and 16 high; for size 16 it starts
        // at (2, 6) and is 12 by 8.
        dc.DrawRectangle(size / 8, size * 3 / 8, size * 3 / 4, size / 2);
        dc.SetBrush(wxBrush(wxColour(0x0D, 0x47, 0xA1)));
        // For size 32 the shaft is 4 wide and 10 high from (14, 0). The head runs from y 10 down
        // to its tip at (16, 16), 4 pixels below the top of the box, so it must be drawn after the
        // box to stay visible.
        dc.DrawRectangle(size * 7 / 16, 0, size / 8, size * 5 / 16);
        const wxPoint head[] = {{size / 4, size * 5 / 16}, {size * 3 / 4, size * 5 / 16}, {size / 2, size / 2}};
        dc.DrawPolygon(3, head);
    }
    wxIcon icon;
    icon.CopyFromBitmap(picture);
    return icon;
}

}  // namespace

CPackageToolDlg::CPackageToolDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, kCaption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX)
{
    // Makes one row of label, edit and "..." button. The edit comes back through the reference,
    // which is how the members get their pointers. The controls are children of the static box,
    // not of the dialog, and the fixed label width lines the edits up across groups.
    const auto fileRow = [this](wxStaticBoxSizer* group, const char* label, wxTextCtrl*& edit, int editId, long style,
                                int buttonId) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, label, wxDefaultPosition, wxSize(90, -1)), 0,
                 wxALIGN_CENTER_VERTICAL);
        edit = new wxTextCtrl(group->GetStaticBox(), editId, "", wxDefaultPosition, wxSize(380, -1), style);
        row->Add(edit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(new wxButton(group->GetStaticBox(), buttonId, "...", wxDefaultPosition, wxSize(40, -1)), 0,
                 wxALIGN_CENTER_VERTICAL);
        group->Add(row, 0, wxEXPAND | wxALL, 6);
    };

    auto* binGroup = new wxStaticBoxSizer(wxVERTICAL, this, "BIN file select");
    // The BIN and MD5 edits are read-only, so their paths come only from the file choice; the
    // package edit below has style 0 and can also be typed into.
    fileRow(binGroup, "BIN file:", m_bin, IDC_EDIT_BIN_FILE, wxTE_READONLY, IDC_BUTTON_BIN_FILE);

    auto* checkGroup = new wxStaticBoxSizer(wxVERTICAL, this, "Check BIN file");
    fileRow(checkGroup, "MD5 file:", m_md5, IDC_EDIT_MD5_FILE, wxTE_READONLY, IDC_BUTTON_MD5_FILE);
    auto* checkRow = new wxBoxSizer(wxHORIZONTAL);
    // The arrow is not ASCII, hence the explicit UTF-8 conversion.
    const wxString compare =
        wxString::FromUTF8("Compare the check sum of BIN file with the content of the MD5 file above →");
    checkRow->Add(new wxStaticText(checkGroup->GetStaticBox(), wxID_ANY, compare), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  6);
    checkRow->Add(new wxButton(checkGroup->GetStaticBox(), IDC_BUTTON_CHECK, "Check"), 0, wxALIGN_CENTER_VERTICAL);
    checkGroup->Add(checkRow, 0, wxEXPAND | wxALL, 6);

    auto* packageGroup = new wxStaticBoxSizer(wxVERTICAL, this, "Package file generate");
    fileRow(packageGroup, "Package file:", m_package, IDC_EDIT_PACKAGE_FILE, 0, IDC_BUTTON_PACKAGE_FOLDER);
    packageGroup->Add(new wxButton(packageGroup->GetStaticBox(), IDC_BUTTON_GENERATE, "Generate"), 0,
                      wxALIGN_RIGHT | wxALL, 6);

    // The "MD5 generate" group: made, hidden and disabled, so the user never reaches it. Its Generate puts the
    // BIN file's digest into its edit, its "..." a chosen file into the other; the third edit takes nothing.
    auto* md5GenerateGroup = new wxStaticBoxSizer(wxVERTICAL, this, "MD5 generate");
    m_md5Group = md5GenerateGroup->GetStaticBox();
    // The caller makes the button, with the same static box as parent; a null button gives a row
    // of label and edit only.
    const auto hiddenRow = [md5GenerateGroup](const char* label, wxTextCtrl*& edit, int editId, wxWindow* button) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(md5GenerateGroup->GetStaticBox(), wxID_ANY, label, wxDefaultPosition,
                                  wxSize(110, -1)),
                 0, wxALIGN_CENTER_VERTICAL);
        edit = new wxTextCtrl(md5GenerateGroup->GetStaticBox(), editId, "", wxDefaultPosition, wxSize(300, -1));
        row->Add(edit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        if (button)
            row->Add(button, 0, wxALIGN_CENTER_VERTICAL);
        md5GenerateGroup->Add(row, 0, wxEXPAND | wxALL, 4);
    };
    wxWindow* box = md5GenerateGroup->GetStaticBox();
    hiddenRow("MD5 check sum:", m_md5Sum, IDC_EDIT_MD5_SUM,
              new wxButton(box, IDC_BUTTON_MD5_GENERATE, "Generate", wxDefaultPosition, wxSize(80, -1)));
    hiddenRow("BIN file path:", m_binPath, IDC_EDIT_BIN_PATH,
              new wxButton(box, IDC_BUTTON_BIN_PATH, "...", wxDefaultPosition, wxSize(40, -1)));
    // hiddenRow needs a pointer to fill, but nothing uses this edit later, so a local is enough:
    // the static box owns the control.
    wxTextCtrl* packagePath = nullptr;
    hiddenRow("Package file path:", packagePath, IDC_EDIT_PACKAGE_PATH, nullptr);
    m_md5Group->Disable();  // and every control in it
    // Each child gets a disabled state of its own, so enabling the box alone would not bring its
    // controls back.
    for (wxWindow* child : m_md5Group->GetChildren())
        child->Disable();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(binGroup, 0, wxEXPAND | wxALL, 10);
    top->Add(checkGroup, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(packageGroup, 0, wxEXPAND | wxALL, 10);
    top->Add(md5GenerateGroup, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Hiding comes before the fit, because hidden sizer items take no space: the dialog is sized
    // as if the group were not there.
    top->Hide(md5GenerateGroup);  // the box, its labels, edits and buttons
    SetSizerAndFit(top);
    wxIconBundle icons;
    icons.AddIcon(PackageIcon(32));
    icons.AddIcon(PackageIcon(16));
    SetIcons(icons);

    // The buttons sit inside static boxes, but command events travel up through the parents, so
    // binding by ID on the dialog catches them all.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectBinFile(); }, IDC_BUTTON_BIN_FILE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectMd5File(); }, IDC_BUTTON_MD5_FILE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckMd5(); }, IDC_BUTTON_CHECK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectOutputFolder(); }, IDC_BUTTON_PACKAGE_FOLDER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGeneratePackage(); }, IDC_BUTTON_GENERATE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGenerateMd5(); }, IDC_BUTTON_MD5_GENERATE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectBinPath(); }, IDC_BUTTON_BIN_PATH);
    // Enter closes nothing (the dialog has no OK button); Escape and the close box close it. With no Cancel
    // button the dialog's own Escape handling finds nothing to press, so the key closes it here.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Keys other than plain Escape must be skipped on, or the focused control would never get
        // them and the package path could not be typed.
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
            Close();
        else
            event.Skip();
    });
    // The About box from the window menu has no place in GTK's title bar: F1 opens it.
    wxAcceleratorEntry about(wxACCEL_NORMAL, WXK_F1, IDM_ABOUTBOX);
    // The accelerator sends a menu event with this ID, so F1 works without any menu; the binding
    // below receives it.
    SetAcceleratorTable(wxAcceleratorTable(1, &about));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAbout(); }, IDM_ABOUTBOX);
}

void CPackageToolDlg::Say(const std::string& text) { MessageBox(this, wxString::FromUTF8(text), kCaption); }

std::string CPackageToolDlg::ChooseFile()
{
    CFileDialog_language dialog(true, " ", "*.*", "TO transfer file (*.*)|*.*||", this,
                                FileDialogLanguageForm::PackageTool);
    // Cancelling gives an empty string, which the callers take as "keep the present path".
    if (dialog.DoModal() != wxID_OK)
        return {};
    return dialog.GetPathName();
}

void CPackageToolDlg::OnSelectBinFile()
{
    // A digest shown for the file chosen before is no longer the BIN file's.
    m_md5Sum->Clear();
    const std::string path = ChooseFile();
    if (path.empty())
        return;
    // Both paths change together: a package path typed or chosen earlier is replaced by the
    // proposal for the new BIN file. ChangeValue sets the text without raising a text event.
    m_bin->ChangeValue(wxString::FromUTF8(path));
    m_package->ChangeValue(wxString::FromUTF8(ProposePackagePath(path)));
}

void CPackageToolDlg::OnSelectMd5File()
{
    const std::string path = ChooseFile();
    if (!path.empty())
        m_md5->ChangeValue(wxString::FromUTF8(path));
}

void CPackageToolDlg::OnGenerateMd5()
{
    const std::string bin = m_bin->GetValue().utf8_string();
    // An empty path is answered here with the same wording as the check uses, before any attempt
    // to read a file.
    if (bin.empty()) {
        Say(Md5CheckText(Md5CheckResult::NoBinFile));
        return;
    }
    auto digest = MD5File(bin);
    if (!digest) {
        // A failure also removes the digest of an earlier run, so the edit never shows a value
        // beside an error about it.
        m_md5Sum->Clear();
        Say(std::string(Md5CheckText(Md5CheckResult::DigestFailed)) + "\n" + digest.error().text);
        return;
    }
    m_md5Sum->ChangeValue(wxString::FromUTF8(*digest));
}

void CPackageToolDlg::OnSelectBinPath()
{
    // The choice only fills this edit. OnGenerateMd5 reads m_bin, so a path chosen here does not
    // change which file is digested.
    const std::string path = ChooseFile();
    if (!path.empty())
        m_binPath->ChangeValue(wxString::FromUTF8(path));
}

void CPackageToolDlg::OnCheckMd5()
{
    // CheckMd5 fills this through the pointer when it has more to say; the extra line appears only
    // then. Empty edits are passed on as they are.
    std::string detail;
    std::string text = Md5CheckText(CheckMd5(m_bin->GetValue().utf8_string(), m_md5->GetValue().utf8_string(), &detail));
    if (!detail.empty())
        text += "\n" + detail;
    Say(text);
}

void CPackageToolDlg::OnSelectOutputFolder()
{
    // The browser opens at the BIN file's folder, where the package is proposed too.
    const std::string bin = m_bin->GetValue().utf8_string();
    const auto slash = bin.rfind('/');
    // "/fw/a.bin" gives "/fw". "/a.bin" has its slash at 0, where substr would yield an empty
    // string, so the root is used; an empty edit or a name without a slash also starts at the
    // root.
    const std::string start = slash == std::string::npos || slash == 0 ? std::string("/") : bin.substr(0, slash);
    CBrowseFolderDialog browser(this, "Please select the file path:", start);
    if (browser.ShowModal() != wxID_OK)
        return;
    // The present package path goes in along with the folder, and the result replaces it; a
    // cancelled browser has already returned and leaves it alone.
    m_package->ChangeValue(
        wxString::FromUTF8(PackagePathInFolder(m_package->GetValue().utf8_string(), browser.Folder())));
}

void CPackageToolDlg::OnGeneratePackage()
{
    const std::string bin = m_bin->GetValue().utf8_string();
    const std::string package = m_package->GetValue().utf8_string();
    // The first try does not permit replacing, so an existing package is reported as Exists and
    // left for the user to decide. Only a Yes leads to the second call, with true. Both calls use
    // the paths read above, and a No ends quietly with no result box.
    PackageOutcome outcome = GeneratePackage(bin, package, false);
    if (outcome.result == PackageResult::Exists) {
        const wxString ask = wxString::FromUTF8(package) + " exists already.\nReplace it?";
        if (!AskYesNo(this, ask, kCaption))
            return;
        outcome = GeneratePackage(bin, package, true);
    }
    std::string text = PackageResultText(outcome.result);
    // The detail line is added only to failures; success shows its plain text.
    if (outcome.result != PackageResult::Success && !outcome.detail.empty())
        text += "\n" + outcome.detail;
    Say(text);
}

void CPackageToolDlg::OnAbout()
{
    // The dialog lives on the stack and destroys its child controls on return. Its button needs no
    // binding, since wxDialog itself ends the modal loop for wxID_OK.
    wxDialog about(this, wxID_ANY, "About CorvFOTA Package Tool");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(&about, wxID_ANY, "CorvFOTA Package Tool 0.1 "), 0, wxALL, 14);
    auto* ok = new wxButton(&about, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxALL, 10);
    about.SetSizerAndFit(top);
    about.ShowModal();
}

}  // namespace corv::fota
