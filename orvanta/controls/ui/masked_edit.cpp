/*
 * Connects a text control to separate masking logic that works on a copy of the text and the
 * caret. Key down events deal with Enter, Escape and caret movement inside a format, and character
 * events deal with typing. What either handler does not skip is kept from the native control. The
 * mask decides whether a format is active; without one, editing keys and the mouse behave as in a
 * plain edit.
 */
#include "orvanta/controls/ui/masked_edit.h"

#include "orvanta/controls/masked_edit_logic.h"

namespace corv::controls {

wxDEFINE_EVENT(EVT_MASKEDIT_KEY, wxCommandEvent);

namespace {

MaskedKey KeyOf(int code)
{
    switch (code) {
    case WXK_BACK:
        return MaskedKey::Backspace;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        return MaskedKey::Delete;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        return MaskedKey::Left;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        return MaskedKey::Right;
    case WXK_SHIFT:
        return MaskedKey::Shift;
    default:
        return MaskedKey::Other;
    }
}

std::u32string ToU32(const wxString& text)
{
    std::u32string out;
    for (wxUniChar ch : text)
        out.push_back(static_cast<char32_t>(ch.GetValue()));
    return out;
}

}  // namespace

CMaskedEdit::CMaskedEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style | wxWANTS_CHARS | wxTE_PROCESS_ENTER)
{
    Bind(wxEVT_KEY_DOWN, &CMaskedEdit::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CMaskedEdit::OnChar, this);
    // A plain left press is not bound, so a click still places the caret in a format; only
    // dragging and double clicking are held back.
    Bind(wxEVT_MOTION, &CMaskedEdit::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CMaskedEdit::OnMouse, this);
}

void CMaskedEdit::SetMask(std::uint16_t mask) { m_nMask = mask; }

void CMaskedEdit::OnMouse(wxMouseEvent& event)
{
    // No mouse selection inside a format.
    if (!MaskedEditFormat(m_nMask))
        event.Skip();
}

void CMaskedEdit::OnKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // Tested before the modifiers, so Enter and Escape are reported with Ctrl or Alt held too;
    // ReportKey passes the modifiers on.
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
        ReportKey(kMaskedKeyEnter, event);
        return;
    }
    if (code == WXK_ESCAPE) {
        ReportKey(kMaskedKeyEscape, event);
        return;
    }
    // Shortcuts such as Ctrl+C stay with the native control.
    if (event.ControlDown() || event.AltDown() || !MaskedEditFormat(m_nMask)) {
        event.Skip();
        return;
    }
    MaskedEditState state{ToU32(GetValue()), static_cast<int>(GetInsertionPoint())};
    if (!MaskedEditKey(m_nMask, state, KeyOf(code), event.ShiftDown())) {
        event.Skip();
        return;
    }
    SetSelection(state.caret, state.caret);
    SetInsertionPoint(state.caret);
}

void CMaskedEdit::OnChar(wxKeyEvent& event)
{
    const int key = event.GetUnicodeKey();
    if (key == WXK_NONE || event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    const char32_t ch = static_cast<char32_t>(key);
    const long before = GetInsertionPoint();
    MaskedEditState state{ToU32(GetValue()), static_cast<int>(before)};
    switch (MaskedEditTypeChar(m_nMask, state, ch)) {
    case MaskedCharResult::Rejected:
        OnRejectChar(static_cast<wxChar>(key));
        return;
    case MaskedCharResult::Default:
        event.Skip();
        return;
    case MaskedCharResult::Dropped:
        return;
    case MaskedCharResult::Typed:
        break;
    }
    // Typing overwrites: with the caret at 0 in "12:30", a 0 replaces the range 0 to 1 and gives
    // "02:30". At the end of the text the range is empty and the character is appended.
    const long end = before < GetLastPosition() ? before + 1 : before;
    Replace(before, end, wxString(wxUniChar(static_cast<unsigned>(ch))));
    // The caret comes from the masking logic, because Replace leaves it where the control puts it.
    SetInsertionPoint(state.caret);
}

void CMaskedEdit::ReportKey(int key, const wxKeyEvent& event)
{
    // The in-place mode lasts for one use: the owner has to set it again before the edit is next
    // shown for renaming. The parent gets no event in this case.
    if (m_bInPlace) {
        m_bInPlace = false;
        if (key == kMaskedKeyEnter)
            m_bInPlaceChanged = false;
        Hide();
        return;
    }
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent notify(EVT_MASKEDIT_KEY, GetId());
        notify.SetEventObject(this);
        notify.SetInt(key);
        notify.SetExtraLong(event.GetModifiers());
        parent->GetEventHandler()->ProcessEvent(notify);
    }
}

}  // namespace corv::controls
