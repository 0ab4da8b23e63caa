#include "platform/wx/document_shell.h"

#include "platform/wx/field_undo.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/printing.h"

#include <wx/frame.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include <algorithm>

namespace corv {

namespace {
// The document belongs to no kind of file: the dialogs show every file.
constexpr const char* kAllFilesFilter = "All Files (*.*)|*.*||";

// The one page of a view that draws nothing.
class CEmptyDrawingPrintout : public wxPrintout {
public:
    CEmptyDrawingPrintout() : wxPrintout("Untitled") {}
    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override
    {
        *minPage = *maxPage = *fromPage = *toPage = 1;
    }
    bool OnPrintPage(int) override { return true; }
};
}  // namespace

std::vector<wxAcceleratorEntry> StandardKeyEntries(unsigned keys)
{
    std::vector<wxAcceleratorEntry> entries;
    if (keys & kKeyNew)
        entries.emplace_back(wxACCEL_CTRL, 'N', wxID_NEW);
    if (keys & kKeyOpen)
        entries.emplace_back(wxACCEL_CTRL, 'O', wxID_OPEN);
    if (keys & kKeyOpenCtrlA)
        entries.emplace_back(wxACCEL_CTRL, 'A', ID_FILE_OPEN_CTRL_A);
    if (keys & kKeySave)
        entries.emplace_back(wxACCEL_CTRL, 'S', wxID_SAVE);
    if (keys & kKeyPrint)
        entries.emplace_back(wxACCEL_CTRL, 'P', wxID_PRINT);
    if (keys & kKeyEdit) {
        entries.emplace_back(wxACCEL_CTRL, 'Z', wxID_UNDO);
        entries.emplace_back(wxACCEL_ALT, WXK_BACK, wxID_UNDO);
        entries.emplace_back(wxACCEL_CTRL, 'X', wxID_CUT);
        entries.emplace_back(wxACCEL_SHIFT, WXK_DELETE, wxID_CUT);
        entries.emplace_back(wxACCEL_CTRL, 'C', wxID_COPY);
        entries.emplace_back(wxACCEL_CTRL, WXK_INSERT, wxID_COPY);
        entries.emplace_back(wxACCEL_CTRL, 'V', wxID_PASTE);
        entries.emplace_back(wxACCEL_SHIFT, WXK_INSERT, wxID_PASTE);
    }
    if (keys & kKeyPanes) {
        entries.emplace_back(wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE);
        entries.emplace_back(wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE);
    }
    return entries;
}

void BindFrameKeys(wxFrame& frame, std::vector<wxAcceleratorEntry> keys)
{
    wxFrame* owner = &frame;
    frame.Bind(wxEVT_CHAR_HOOK, [owner, keys = std::move(keys)](wxKeyEvent& event) {
        int modifiers = 0;
        if (event.RawControlDown())
            modifiers |= wxACCEL_CTRL;
        if (event.AltDown())
            modifiers |= wxACCEL_ALT;
        if (event.ShiftDown())
            modifiers |= wxACCEL_SHIFT;
        const int code = event.GetKeyCode();
        const auto key = std::find_if(keys.begin(), keys.end(), [&](const wxAcceleratorEntry& entry) {
            return entry.GetKeyCode() == code && (entry.GetFlags() & (wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT)) ==
                                                     modifiers;
        });
        if (key == keys.end()) {
            event.Skip();
            return;
        }
        // The window with the focus first, as its own key.
        if (wxWindow* focus = wxWindow::FindFocus(); focus && wxGetTopLevelParent(focus) == owner) {
            wxKeyEvent down(event);
            down.SetEventType(wxEVT_KEY_DOWN);
            down.SetEventObject(focus);
            down.SetId(focus->GetId());
            if (focus->GetEventHandler()->ProcessEvent(down))
                return;
        }
        wxCommandEvent command(wxEVT_MENU, key->GetCommand());
        command.SetEventObject(owner);
        if (!owner->ProcessWindowEvent(command))
            event.Skip();
    });
}

bool EditFocusedText(int command)
{
    wxWindow* focus = wxWindow::FindFocus();
    auto* text = dynamic_cast<wxTextEntryBase*>(focus);
    if (!text)
        return false;
    switch (command) {
    case wxID_UNDO:
        if (UndoField(focus))
            break;
        if (text->CanUndo())
            text->Undo();
        break;
    case wxID_CUT:
        if (text->CanCut())
            text->Cut();
        break;
    case wxID_COPY:
        if (text->CanCopy())
            text->Copy();
        break;
    case wxID_PASTE:
        if (text->CanPaste())
            text->Paste();
        break;
    case wxID_SELECTALL:
        text->SelectAll();
        break;
    default:
        return false;
    }
    return true;
}

CDocumentShell::CDocumentShell(wxFrame& frame, Options options) : m_frame(frame), m_options(std::move(options))
{
    if (m_options.recentFiles)
        m_recent.emplace(std::move(*m_options.recentFiles));
    m_options.recentFiles.reset();
    m_doc.OnNewDocument();
}

void CDocumentShell::BindCommands()
{
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileNew(); }, wxID_NEW);
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileOpen(); }, wxID_OPEN);
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (!EditFocusedText(wxID_SELECTALL))
            OnFileOpen();
    }, ID_FILE_OPEN_CTRL_A);
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileSave(); }, wxID_SAVE);
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPane(true); }, ID_NEXT_PANE);
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPane(false); }, ID_PREV_PANE);
}

void CDocumentShell::BindEditKeys(std::function<void(int command)> outsideText)
{
    for (int id : {wxID_UNDO, wxID_CUT, wxID_COPY, wxID_PASTE})
        m_frame.Bind(wxEVT_MENU, [id, outsideText](wxCommandEvent&) {
            if (!EditFocusedText(id) && outsideText)
                outsideText(id);
        }, id);
}

void CDocumentShell::Tell(const std::string& text)
{
    if (m_options.message)
        m_options.message(text);
}

void CDocumentShell::UpdateFrameTitle()
{
    if (!m_options.programTitle.empty())
        m_frame.SetTitle(wxString::FromUTF8(m_doc.Title() + " - " + m_options.programTitle));
}

void CDocumentShell::AddToRecentFileList(const std::filesystem::path& file)
{
    if (!m_recent)
        return;
    if (Status kept = m_recent->Add(file); !kept) {
        if (!m_recentNotKeptTold)
            Tell("The recent-file list is not kept: " + kept.error().text);
        m_recentNotKeptTold = true;
    } else {
        m_recentNotKeptTold = false;
    }
}

// A new document replaces the old one; the view is left as it is.
void CDocumentShell::OnFileNew()
{
    m_doc.OnNewDocument();
    UpdateFrameTitle();
}

void CDocumentShell::OnFileOpen()
{
    CFileChooserDialog dialog(&m_frame, true, "", "", kAllFilesFilter, CFileChooserDialog::PlainLabels(true));
    if (dialog.DoModal() != wxID_OK)
        return;
    OpenDocumentFile(dialog.GetPathName());
}

bool CDocumentShell::OpenDocumentFile(const std::string& path)
{
    if (Status opened = m_doc.OnOpenDocument(path); !opened) {
        Tell("Failed to open document.\n" + opened.error().text);
        return false;
    }
    UpdateFrameTitle();
    AddToRecentFileList(m_doc.PathName());
    return true;
}

// The document holds nothing it could have changed: a document that has its file leaves that file as it is.
// An untitled one is saved under a name the user chooses.
void CDocumentShell::OnFileSave()
{
    if (!m_doc.PathName().empty())
        return;
    CFileChooserDialog dialog(&m_frame, false, "", m_doc.Title(), kAllFilesFilter,
                              CFileChooserDialog::PlainLabels(false));
    if (dialog.DoModal() != wxID_OK)
        return;
    const std::string path = dialog.GetPathName();
    if (Status saved = m_doc.OnSaveDocument(path); !saved) {
        Tell("Failed to save document.\n" + saved.error().text);
        return;
    }
    UpdateFrameTitle();
    AddToRecentFileList(m_doc.PathName());
}

void CDocumentShell::OnPane(bool next)
{
    std::vector<wxWindow*> panes = m_options.panes ? m_options.panes() : std::vector<wxWindow*>{};
    std::erase_if(panes, [](wxWindow* pane) { return !pane || !pane->IsShownOnScreen(); });
    if (panes.empty())
        return;
    const int count = static_cast<int>(panes.size());
    int current = -1;
    for (wxWindow* focus = wxWindow::FindFocus(); focus && current < 0; focus = focus->GetParent()) {
        const auto found = std::find(panes.begin(), panes.end(), focus);
        if (found != panes.end())
            current = static_cast<int>(found - panes.begin());
        if (focus->IsTopLevel())
            break;
    }
    int to = 0;
    if (next)
        to = current < 0 ? 0 : (current + 1) % count;
    else
        to = current <= 0 ? count - 1 : current - 1;
    panes[static_cast<std::size_t>(to)]->SetFocus();
}

CEmptyDrawingPrinting::CEmptyDrawingPrinting(std::function<void(const std::string&)> message)
    : m_message(std::move(message))
{
}

bool CEmptyDrawingPrinting::Print(wxWindow* parent, bool prompt)
{
    CEmptyDrawingPrintout printout;
    // Straight to the printer only once one was chosen: until then the print dialog asks for one.
    if (!prompt && !m_printData.GetPrinterName().empty()) {
        if (Status printed = PrintStraight(parent, printout, m_printData); !printed) {
            if (m_message)
                m_message(printed.error().text);
            return false;
        }
        return true;
    }
    wxPrintDialogData data(m_printData);
    wxPrinter printer(&data);
    if (printer.Print(parent, &printout, true)) {
        KeepChosenPrinter(m_printData, printer);
        return true;
    }
    if (wxPrinter::GetLastError() == wxPRINTER_ERROR && m_message)
        m_message("The page could not be printed.");
    return false;
}

void CEmptyDrawingPrinting::Preview(wxFrame* parent)
{
    auto* preview = new wxPrintPreview(new CEmptyDrawingPrintout, new CEmptyDrawingPrintout, &m_printData);
    if (!preview->IsOk()) {
        delete preview;
        if (m_message)
            m_message("The print preview could not be shown.");
        return;
    }
    auto* frame = new wxPreviewFrame(preview, parent, "Print Preview", wxDefaultPosition, wxSize(700, 820));
    frame->Initialize();
    frame->Centre();
    frame->Show();
}

void CEmptyDrawingPrinting::PageSetup(wxWindow* parent)
{
    wxPageSetupDialogData data(m_printData);
    wxPageSetupDialog dialog(parent, &data);
    if (dialog.ShowModal() == wxID_OK)
        m_printData = dialog.GetPageSetupDialogData().GetPrintData();
}

}  // namespace corv
