#include "orvanta/databases/ui/atcommand_panel.h"

#include "orvanta/controls/ui/page_controls.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <exception>

namespace corv {
namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

const wxColour kMarkedTextRed(255, 0, 0);

wxString Ui(const std::string& text)
{
    // The details area keeps lines as the text control does: LF alone.
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    return wxString::FromUTF8(lines);
}

wxTextAttr DefaultFormat()
{
    return wxTextAttr(*wxBLACK, wxNullColour, wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS)));
}

}  // namespace

CAtCommandPanel::CAtCommandPanel(wxWindow* parent, AtCommandPageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services)), m_catalogue(m_services.catalogue, m_services.log)
{
    SetBackgroundColour(kPageGrey);
    const wxFont pageFont(wxFontInfo(wxSize(0, 14)).Family(wxFONTFAMILY_SWISS).Bold());

    m_tree = new wxTreeCtrl(this, IDC_ATC_TREE, wxDefaultPosition, wxSize(-1, 150),
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE);
    m_send = new controls::CShadeButton(this, IDC_ATC_SEND, "Send", wxDefaultPosition, wxSize(-1, 26));
    m_send->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    for (int index : {1, 3, 5})
        m_send->SetColor(index, kCaptionRed);
    m_withEnter = new wxCheckBox(this, IDC_ATC_WITH_ENTER, "With enter");
    m_withEnter->SetForegroundColour(kCaptionRed);
    m_withEnter->SetValue(true);
    m_search = new wxTextCtrl(this, IDC_ATC_SEARCH, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_PROCESS_ENTER);
    m_search->SetFont(pageFont);
    auto* hexLabel = new wxStaticText(this, wxID_ANY, "Expressed in HEX:");
    hexLabel->SetForegroundColour(kCaptionRed);
    m_hex = new wxTextCtrl(this, IDC_ATC_HEX, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    m_hex->SetFont(pageFont);
    m_hex->SetForegroundColour(kCaptionRed);
    m_hex->SetBackgroundColour(kPageGrey);
    m_details = new wxTextCtrl(this, IDC_ATC_DETAILS, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_RICH2);
    m_details->SetDefaultStyle(DefaultFormat());
    // A button of the page that has no function: part of it, hidden and disabled.
    auto* button1 = new wxButton(this, IDC_ATC_BUTTON1, "Button1");
    button1->Hide();
    button1->Disable();

    auto* sendRow = new wxBoxSizer(wxHORIZONTAL);
    sendRow->Add(m_send, 0, wxRIGHT, 6);
    sendRow->Add(m_withEnter, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    sendRow->Add(m_search, 1, wxALIGN_CENTER_VERTICAL);
    auto* hexRow = new wxBoxSizer(wxHORIZONTAL);
    hexRow->Add(hexLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    hexRow->Add(m_hex, 1);
    // Send, search and hex form above; below them the tree of classes and commands on the left, as wide as its
    // class names, and the chosen command's details to its right, 5 pixels from it, as high as the tree and
    // as wide as the page less the tree's right edge and 30 pixels.
    auto* browse = new wxBoxSizer(wxHORIZONTAL);
    browse->Add(m_tree, 0, wxEXPAND);
    browse->Add(m_details, 1, wxEXPAND | wxLEFT, 5);
    browse->AddSpacer(20);  // with the border below: its right edge 25 pixels inside the page
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(sendRow, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 5);
    top->Add(hexRow, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 5);
    top->Add(browse, 1, wxEXPAND | wxALL, 5);
    SetSizer(top);

    m_search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSearchChange(); });
    // Enter in the search field sends; nothing else on the page reacts to Enter or Esc.
    m_search->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnSend(); });
    m_send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); });
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &CAtCommandPanel::OnSelChangedTree, this);

    FillTree();
    // The tree keeps the width its class names need, with room for a scroll bar; the details take the rest. An
    // empty tree (the family's catalogue missing or unreadable) keeps the width of a short class name, so the
    // page still looks like itself and the tree's place shows.
    m_tree->InvalidateBestSize();
    const int namesWidth = m_tree->GetBestSize().x;
    const int emptyWidth = m_tree->GetTextExtent("Network service commands").x;
    m_tree->SetMinSize(wxSize(std::max(namesWidth, emptyWidth) + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_tree),
                              150));
}

void CAtCommandPanel::FillTree()
{
    const wxTreeItemId root = m_tree->AddRoot(wxString());
    for (const AtcClassNode& node : m_catalogue.LoadTree()) {
        const wxTreeItemId classItem = m_tree->AppendItem(root, wxString::FromUTF8(node.name));
        for (const std::string& command : node.commands)
            m_tree->AppendItem(classItem, wxString::FromUTF8(command));
    }
}

void CAtCommandPanel::ShowText(const StyledText& text)
{
    m_details->Clear();
    m_details->SetDefaultStyle(DefaultFormat());
    for (const StyledRun& run : text) {
        wxTextAttr format = DefaultFormat();
        if (run.red)
            format.SetTextColour(kMarkedTextRed);
        m_details->SetDefaultStyle(format);
        m_details->AppendText(Ui(run.text));
    }
    m_details->SetDefaultStyle(DefaultFormat());
    m_details->SetInsertionPoint(0);
    m_details->ShowPosition(0);
}

void CAtCommandPanel::OnSearchChange()
{
    try {
        const std::string typed = m_search->GetValue().utf8_string();
        if (typed.empty()) {
            ShowText({});
            m_hex->ChangeValue(wxString());
            return;
        }
        m_hex->ChangeValue(wxString::FromUTF8(AtcHexView(typed)));
        ShowText(AtcSearchView(m_catalogue.Search(typed)));
    } catch (const std::exception&) {
        ShowText({});
    }
}

void CAtCommandPanel::OnSend()
{
    const std::string line = m_search->GetValue().utf8_string();
    if (line.empty() || !m_services.send)
        return;
    try {
        m_services.send(line, m_withEnter->GetValue());
    } catch (const std::exception&) {
    }
}

void CAtCommandPanel::OnSelChangedTree(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk() || m_tree->GetItemParent(item) == m_tree->GetRootItem())
        return;  // a class
    try {
        const std::string clicked = m_tree->GetItemText(item).utf8_string();
        const std::vector<AtcEntry> found = m_catalogue.SelectPrefix(clicked);
        if (found.empty())
            return;
        // The search field takes the clicked command (or, when no row has exactly its text, the last command
        // that begins with it), and the search for it runs.
        auto exact = std::find_if(found.begin(), found.end(), [&](const AtcEntry& e) { return e.atc == clicked; });
        m_search->ChangeValue(wxString::FromUTF8(exact != found.end() ? exact->atc : found.back().atc));
        OnSearchChange();
    } catch (const std::exception&) {
    }
    m_tree->SetFocus();
}

}  // namespace corv
