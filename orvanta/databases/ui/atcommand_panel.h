// The AT Command page's window: the class tree, the search field with its hex view, the details area, and
// Send with "With enter". It reads the catalogue through one connection kept while the window lives; it
// never edits the catalogue.
#pragma once

#include "orvanta/databases/atc_catalogue.h"

#include <wx/panel.h>

#include <functional>
#include <string>

class wxCheckBox;
class wxTextCtrl;
class wxTreeCtrl;
class wxTreeEvent;

namespace corv {

namespace controls {
class CShadeButton;
}

struct AtCommandPageServices {
    DbLocation catalogue;     // the AT-command file of the module family and its key
    std::FILE* log = nullptr;  // gets the line of a catalogue that does not open
    // Sends the line as text, with CR LF when asked; nothing without an open port.
    std::function<void(const std::string& line, bool withCrLf)> send;
};

class CAtCommandPanel : public wxPanel {
public:
    enum {
        IDC_ATC_TREE = 1016, IDC_ATC_DETAILS = 1313, IDC_ATC_SEARCH = 1314, IDC_ATC_HEX = 1315,
        IDC_ATC_SEND = 1160, IDC_ATC_WITH_ENTER = 1316, IDC_ATC_BUTTON1 = 1001,
    };

    CAtCommandPanel(wxWindow* parent, AtCommandPageServices services);

    wxTreeCtrl* Tree() const { return m_tree; }
    wxTextCtrl* Search() const { return m_search; }
    wxTextCtrl* Hex() const { return m_hex; }
    wxTextCtrl* Details() const { return m_details; }

private:
    void FillTree();
    void OnSearchChange();
    void OnSend();
    void OnSelChangedTree(wxTreeEvent& event);
    void ShowText(const StyledText& text);

    AtCommandPageServices m_services;
    AtcCatalogue m_catalogue;
    wxTreeCtrl* m_tree = nullptr;
    wxTextCtrl* m_search = nullptr;
    wxTextCtrl* m_hex = nullptr;
    wxTextCtrl* m_details = nullptr;
    wxCheckBox* m_withEnter = nullptr;
    controls::CShadeButton* m_send = nullptr;
};

}  // namespace corv
