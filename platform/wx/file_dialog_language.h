// The programs' open and save file dialog, a wx dialog of our own rather than the desktop's chooser, so that it
// carries the programs' own English labels and is driven by keys and clicks like any other dialog.
//
// The folder shows on top ("&Searchrange:"), its sub-folders and the files the chosen filter lets through in
// the list; a click on a file puts its name into the name edit, a double click on a folder (or "..") enters
// it, a double click on a file chooses it. The name edit takes a name in the folder or a whole path; OK on
// a folder's name enters that folder. An open dialog takes only an existing file; a save dialog asks before it
// takes the name of a file that exists, and stays open for another name when the answer is No.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "platform/file_choice.h"

class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace corv {

class CFileChooserDialog : public wxDialog {
public:
    struct Labels {
        wxString caption;
        wxString ok;
        wxString cancel;
        wxString fileName;
        wxString folder;
        wxString fileType;
    };

    // open: an open dialog (else a save dialog). defaultExtension is added to a typed name without one
    // (blank: nothing is added); initialFile may hold a folder and a name. filter: "caption|pattern|...||".
    CFileChooserDialog(wxWindow* parent, bool open, const std::string& defaultExtension,
                       const std::string& initialFile, const std::string& filter, const Labels& labels);

    int DoModal() { return ShowModal(); }
    // The chosen file's full path after OK.
    const std::string& GetPathName() const { return m_path; }
    const std::string& Folder() const { return m_folder; }
    wxTextCtrl* NameEdit() const { return m_name; }

    // Labels of the platform's usual dialog.
    static Labels PlainLabels(bool open);

private:
    void GoTo(const std::string& folder);
    void Refill();
    void OnListSelected();
    void OnListActivated();
    void OnOk();
    // A save dialog asks before it takes the name of a file that exists; true when the user says Yes.
    bool ReplaceAllowed(const std::string& path);

    bool m_bOpen;
    std::string m_defaultExtension;
    std::vector<FileFilter> m_filters;
    std::vector<FolderEntry> m_entries;  // the list's entries after ".."
    std::string m_folder;
    std::string m_path;

    wxTextCtrl* m_folderText = nullptr;
    wxListBox* m_list = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_type = nullptr;
};

// The relabelled dialog: caption "Open" or "Save as", the Cancel button "&CANCEL ", the labels "&File name:",
// "&Searchrange:" and "&File type:". The programs' form labels OK "&OK" to open and "&save" to save, and opens
// 305 pixels right of and 50 below the client origin of the program's main window; the package tool's form
// labels OK "&OK " in both kinds and stays where it opens.
enum class FileDialogLanguageForm { PlacedOverMainWindow, PackageTool };

class CFileDialog_language : public CFileChooserDialog {
public:
    CFileDialog_language(bool open, const std::string& defaultExtension, const std::string& initialFile,
                         const std::string& filter, wxWindow* parent = nullptr,
                         FileDialogLanguageForm form = FileDialogLanguageForm::PlacedOverMainWindow);

    // The labels of each form.
    static Labels FormLabels(bool open, FileDialogLanguageForm form);
};

}  // namespace corv
