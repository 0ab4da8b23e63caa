// What the page host asks of a feature page: every page is a captionless child of the host, shown one at a
// time; a few keep settings, carry an APN edit, show map panes or load a script file.
#pragma once

#include "orvanta/core/page_sets.h"

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <filesystem>
#include <string_view>

class wxTextCtrl;

namespace corv {

inline constexpr int IDC_APN_EDIT = 1169;

// A page scrolls up and down where the host is lower than the page's controls need (the main window at its
// smallest size); it never scrolls sideways: each page fits the host's width.
class CFeaturePage : public wxScrolled<wxPanel> {
public:
    CFeaturePage(wxWindow* parent, PageKind kind, int templateId);

    PageKind Kind() const { return m_kind; }
    int TemplateId() const { return m_templateId; }

    // Writes the page's fields to its settings file (pages without settings do nothing).
    virtual void SaveSettings() {}
    // The page's APN edit (control 1169), null for pages without one.
    virtual wxTextCtrl* ApnEdit() { return nullptr; }
    // Loads a map page file into one of the page's map panes.
    virtual void NavigateMapPane(int /*pane*/, const std::filesystem::path& /*file*/) {}
    // A complete received line, for the pages registered as line receivers; returns 1.
    virtual long OnRxLine(std::string_view /*line*/) { return 1; }
    // Once the page's controls exist: the mouse wheel over a drop-down list or a spin field scrolls the page
    // as it does elsewhere on it, and never changes the value of a control the pointer passes over.
    void WheelScrollsPage();

private:
    PageKind m_kind;
    int m_templateId;
};

}  // namespace corv
