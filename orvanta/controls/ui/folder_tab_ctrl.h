// A strip of folder tabs drawn by itself, as the tabbed pages and dialogs show above their panels.
#pragma once

#include <wx/window.h>

#include <functional>
#include <vector>

namespace corv::controls {

// A strip of folder tabs drawn by itself. A click on a tab other than the selected one selects it and calls
// the change handler with its index.
class CFolderTabCtrl : public wxWindow {
public:
    CFolderTabCtrl(wxWindow* parent, int id, const wxString& names);  // names separated by line feeds

    int GetSelectedTab() const { return m_selected; }
    void SetChangeHandler(std::function<void(int)> handler) { m_onChange = std::move(handler); }
    // The tab's rectangle in client coordinates.
    wxRect TabRect(int index) const;
    int TabCount() const { return static_cast<int>(m_names.size()); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    std::vector<wxString> m_names;
    int m_selected = 0;
    std::function<void(int)> m_onChange;
};

}  // namespace corv::controls
