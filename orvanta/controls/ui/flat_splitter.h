// The main window's static splitter of one row and three columns: the page bar (107 pixels), the page host
// (the configured middle width W) and the data view (the rest). Its bars are flat and patterned; the bar
// between the first two columns does not move, and the second cannot be dragged left of its configured place.
#pragma once

#include <wx/window.h>

#include <array>
#include <functional>

namespace corv {

class CFlatSplitterWnd : public wxWindow {
public:
    static constexpr int kColumns = 3;

    CFlatSplitterWnd(wxWindow* parent, wxWindowID id = wxID_ANY);

    // The panes of the three columns, children of this window.
    void SetPanes(wxWindow* left, wxWindow* middle, wxWindow* right);
    wxWindow* GetPane(int col) const { return m_panes[static_cast<std::size_t>(col)]; }

    // The configured middle width W, read at each mouse message.
    void SetMidViewWidthSource(std::function<int()> source) { m_midViewWidth = std::move(source); }

    // Ideal widths; the last visible column takes what is left.
    void SetColumnInfo(int col, int ideal);
    void RecalcLayout();
    // Current width of a column after layout; 0 while it is hidden.
    int ColumnWidth(int col) const { return m_widths[static_cast<std::size_t>(col)]; }
    bool IsDragging() const { return m_pressed; }

    // Hides every pane of a visible column; ShowColumn brings back the column hidden last.
    void HideColumn(int col);
    void ShowColumn();

private:
    int MidViewWidth() const;
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void SnapBack();

    std::array<wxWindow*, kColumns> m_panes{};
    std::array<int, kColumns> m_ideal{107, 440, 0};
    std::array<int, kColumns> m_widths{};
    int m_nHiddenCol = -1;
    bool m_pressed = false;
    std::function<int()> m_midViewWidth;
};

}  // namespace corv
