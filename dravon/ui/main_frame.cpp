#include "dravon/ui/main_frame.h"

#include "dravon/ui/about_dlg.h"
#include "dravon/ui/dravon_prompt.h"
#include "dravon/ui/pellam_view.h"
#include "platform/wx/file_dialog_language.h"

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <exception>

namespace corv::dravon {

namespace {
constexpr const char* kProgramTitle = "Dravon_V1.0";
// The document belongs to no kind of file: the dialogs show every file.
constexpr const char* kAllFilesFilter = "All Files (*.*)|*.*||";
}  // namespace

CMainFrame::CMainFrame(std::filesystem::path folder, CDravonPrompt& prompt)
    : CMainFrame(std::move(folder), prompt, DravonRegistry())
{
}

CMainFrame::CMainFrame(std::filesystem::path folder, CDravonPrompt& prompt, corv::Registry registry)
    : wxFrame(nullptr, wxID_ANY, "Dravon", wxPoint(0, 0), wxSize(1200, 900)),
      m_prompt(prompt),
      m_recent(std::move(registry))
{
    auto* config = new wxMenu;
    config->Append(ID_OPTION, "&Option");
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About");
    auto* bar = new wxMenuBar;
    bar->Append(config, "&Config");
    bar->Append(help, "&Help");
    SetMenuBar(bar);

    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'C', wxID_COPY},           {wxACCEL_CTRL, WXK_INSERT, wxID_COPY},
        {wxACCEL_CTRL, 'X', wxID_CUT},            {wxACCEL_SHIFT, WXK_DELETE, wxID_CUT},
        {wxACCEL_CTRL, 'V', wxID_PASTE},          {wxACCEL_SHIFT, WXK_INSERT, wxID_PASTE},
        {wxACCEL_CTRL, 'Z', wxID_UNDO},           {wxACCEL_ALT, WXK_BACK, wxID_UNDO},
        {wxACCEL_CTRL, 'N', wxID_NEW},            {wxACCEL_CTRL, 'O', wxID_OPEN},
        {wxACCEL_CTRL, 'S', wxID_SAVE},
        {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},   {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));

    m_view = new CPellamView(this, std::move(folder), prompt);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
    // The frame shrinks to fit the form.
    SetClientSize(m_view->GetBestSize());

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_view->OnOption(); }, ID_OPTION);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_view->OptionEnabled()); }, ID_OPTION);
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, wxID_ABOUT);
    for (int id : {wxID_COPY, wxID_CUT, wxID_PASTE, wxID_UNDO})
        Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { m_view->OnEditCommand(id); }, id);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileNew(); }, wxID_NEW);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileOpen(); }, wxID_OPEN);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileSave(); }, wxID_SAVE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPane(true); }, ID_NEXT_PANE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPane(false); }, ID_PREV_PANE);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);

    m_doc.OnNewDocument();
    m_view->OnInitialUpdate();
    SetTitle(kProgramTitle);
}

void CMainFrame::UpdateFrameTitle()
{
    SetTitle(wxString::FromUTF8(m_doc.Title()) + " - " + kProgramTitle);
}

void CMainFrame::AddToRecentFileList(const std::filesystem::path& file)
{
    if (Status kept = m_recent.Add(file); !kept) {
        if (!m_recentNotKeptTold)
            m_prompt.MessageBox("The recent-file list is not kept: " + kept.error().text);
        m_recentNotKeptTold = true;
    } else {
        m_recentNotKeptTold = false;
    }
}

// A new document replaces the old one; the view is left as it is: the server, its peers and its logs go on.
void CMainFrame::OnFileNew()
{
    m_doc.OnNewDocument();
    UpdateFrameTitle();
}

void CMainFrame::OnFileOpen()
{
    CFileChooserDialog dialog(this, true, "", "", kAllFilesFilter, CFileChooserDialog::PlainLabels(true));
    if (dialog.DoModal() != wxID_OK)
        return;
    OpenDocumentFile(dialog.GetPathName());
}

bool CMainFrame::OpenDocumentFile(const std::string& path)
{
    if (Status opened = m_doc.OnOpenDocument(path); !opened) {
        m_prompt.MessageBox("Failed to open document.\n" + opened.error().text);
        return false;
    }
    UpdateFrameTitle();
    AddToRecentFileList(m_doc.PathName());
    return true;
}

// The document holds nothing it could have changed: a document that has its file leaves that file as it is.
// An untitled one is saved under a name the user chooses.
void CMainFrame::OnFileSave()
{
    if (!m_doc.PathName().empty())
        return;
    CFileChooserDialog dialog(this, false, "", m_doc.Title(), kAllFilesFilter, CFileChooserDialog::PlainLabels(false));
    if (dialog.DoModal() != wxID_OK)
        return;
    const std::string path = dialog.GetPathName();
    if (Status saved = m_doc.OnSaveDocument(path); !saved) {
        m_prompt.MessageBox("Failed to save document.\n" + saved.error().text);
        return;
    }
    UpdateFrameTitle();
    AddToRecentFileList(m_doc.PathName());
}

// F6 and Shift+F6 move the focus between the panes of a split frame. This frame holds its one view, unsplit:
// there is no other pane to go to, and the focus stays where it is.
void CMainFrame::OnPane(bool)
{
}

void CMainFrame::OnAbout(wxCommandEvent&)
{
    CAboutDlg dialog(this);
    dialog.ShowModal();
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // The workers are stopped and joined and every connection is closed before the windows go.
    try {
        m_view->OnDestroy();
    } catch (const std::exception&) {
        // closing goes on: the sockets die with the process
    }
    event.Skip();
}

}  // namespace corv::dravon
