// The framework's standard commands of a single-document program whose document holds no data, shared by the
// programs that have one: New, Open and Save of the document, the list of the last four files in the profile
// values, the next and previous pane (F6, Shift+F6), the edit keys in a text field, and the printing of a view
// that draws nothing.
//
// New makes a new untitled document, Open makes a chosen file the document without reading it, Save writes an
// untitled document as an empty file under a name it asks for; a document that has its file leaves that file
// as it is (it holds nothing the file could lack). None of them touches the program's view: its pages, ports,
// connections and logs go on. A failed open or save names the file and the reason.
#pragma once

#include "platform/empty_document.h"
#include "platform/registry.h"

#include <wx/accel.h>
#include <wx/cmndata.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxFrame;
class wxWindow;

namespace corv {

// Command ids of the framework's standard commands that the toolkit has no id for: the next and previous pane,
// printing without the print dialog, and Open by Ctrl+A (which a text field with the focus takes for selecting
// its text: the field's own key comes first).
enum : int { ID_NEXT_PANE = 57680, ID_PREV_PANE = 57681, ID_FILE_PRINT_DIRECT = 57608, ID_FILE_OPEN_CTRL_A = 57601 };

// The framework's standard keys, chosen by the program as its accelerator table holds them.
enum StandardKeys : unsigned {
    kKeyNew = 1u << 0,        // Ctrl+N: New
    kKeyOpen = 1u << 1,       // Ctrl+O: Open
    kKeyOpenCtrlA = 1u << 2,  // Ctrl+A: Open, where the table gives Open that key
    kKeySave = 1u << 3,       // Ctrl+S: Save
    kKeyPrint = 1u << 4,      // Ctrl+P: Print
    kKeyEdit = 1u << 5,       // Ctrl+Z and Alt+Backspace undo, Ctrl+X and Shift+Delete cut, Ctrl+C and
                              // Ctrl+Insert copy, Ctrl+V and Shift+Insert paste
    kKeyPanes = 1u << 6,      // F6 and Shift+F6: next and previous pane
};
std::vector<wxAcceleratorEntry> StandardKeyEntries(unsigned keys);

// Puts the keys of a frame's accelerator table to work as the framework's pre-translation does: the window with
// the keyboard focus takes a key of the table first, by its own key handling (a terminal that sends the key
// to its module, a field that drops a key it refuses); only a key it leaves becomes the frame's command. A key
// whose command nobody handles goes on to the window as if the table did not hold it. Keys inside a dialog
// are the dialog's.
void BindFrameKeys(wxFrame& frame, std::vector<wxAcceleratorEntry> keys);

// Runs an edit command (wxID_UNDO, wxID_CUT, wxID_COPY, wxID_PASTE, wxID_SELECTALL) on the text field that has
// the keyboard focus, as the field's own key would; false when the focus is in no text field.
bool EditFocusedText(int command);

class CDocumentShell {
public:
    struct Options {
        // The program's title: the frame shows "<document> - <title>" once the document changed. Empty: the
        // frame's title is the program's own and stays as it is.
        std::string programTitle;
        // Where the recent files are kept; none: the program keeps no recent-file list.
        std::optional<Registry> recentFiles;
        // Shows a message to the user (a failed open or save, a profile that takes nothing).
        std::function<void(const std::string&)> message;
        // The panes F6 and Shift+F6 move the focus between, in their order; none: the frame has one pane and
        // the focus stays where it is.
        std::function<std::vector<wxWindow*>()> panes;
    };

    CDocumentShell(wxFrame& frame, Options options);
    CDocumentShell(const CDocumentShell&) = delete;
    CDocumentShell& operator=(const CDocumentShell&) = delete;

    // Binds the commands the program's keys issue: New, Open (also by Ctrl+A outside a text field), Save and
    // the two pane commands.
    void BindCommands();
    // Binds the edit keys: in a text field they do what the field's own keys do; elsewhere `outsideText` gets
    // the command (none: nothing happens).
    void BindEditKeys(std::function<void(int command)> outsideText = {});

    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    // Opens the file as the document (one named on the command line, one chosen with Open): it becomes the
    // first recent file. False, after a message that names the file and why, when it cannot.
    bool OpenDocumentFile(const std::string& path);
    // Moves the focus to the next (or previous) pane, after the last the first.
    void OnPane(bool next);

    const CEmptyDocument& Document() const { return m_doc; }
    // Null when the program keeps no recent-file list.
    const CRecentFileList* RecentFiles() const { return m_recent ? &*m_recent : nullptr; }

private:
    void UpdateFrameTitle();
    void AddToRecentFileList(const std::filesystem::path& file);
    void Tell(const std::string& text);

    wxFrame& m_frame;
    Options m_options;
    CEmptyDocument m_doc;
    std::optional<CRecentFileList> m_recent;
    // The recent files could not be written into the profile, and the user was told; told again after a write
    // that succeeded.
    bool m_recentNotKeptTold = false;
};

// Printing and previewing a view that draws nothing: one empty page, through the print dialog or straight to
// the printer chosen last, in a preview window that its Close button ends, and the page set-up.
class CEmptyDrawingPrinting {
public:
    explicit CEmptyDrawingPrinting(std::function<void(const std::string&)> message);
    // Prints the page, asking for the printer first when `prompt` holds. False when it was not printed.
    bool Print(wxWindow* parent, bool prompt);
    void Preview(wxFrame* parent);
    void PageSetup(wxWindow* parent);
    const wxPrintData& PrintData() const { return m_printData; }

private:
    std::function<void(const std::string&)> m_message;
    wxPrintData m_printData;
};

}  // namespace corv
