/*
 * Paints a green box with two labelled text lines on a borderless popup; the texts and the box are
 * public fields read at paint time, so a change to them shows at the next repaint.
 */
#include "orvanta/controls/ui/data_hint_dlg.h"

#include <wx/dcbuffer.h>

namespace corv::controls {

CDataHintDlg::CDataHintDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(223 * 2, 129 * 2),
               wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT),
      m_font(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_MEDIUM))
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // About 78 % opaque where the desktop can blend windows; opaque where it cannot.
    if (CanSetTransparent())
        SetTransparent(200);
    Bind(wxEVT_PAINT, &CDataHintDlg::OnPaint, this);
    // Enter and Escape stop here because they are not skipped; Escape would otherwise reach the
    // dialog's own handling, which closes it.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_ESCAPE &&
            event.GetKeyCode() != WXK_NUMPAD_ENTER)
            event.Skip();
    });
}

void CDataHintDlg::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_rcHint.IsEmpty())
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0, 250, 0)));
    dc.DrawRectangle(m_rcHint);
    dc.SetFont(m_font);
    dc.SetTextForeground(*wxBLACK);
    // Both lines are placed from the box's corner: a box at (5, 5) puts them at (15, 15) and (15,
    // 35).
    dc.DrawText("AT:           " + m_strAt, m_rcHint.x + 10, m_rcHint.y + 10);
    dc.DrawText("Function: " + m_strFunction, m_rcHint.x + 10, m_rcHint.y + 30);
}

}  // namespace corv::controls
