#include "orvanta/app/start_dlg.h"

#include "orvanta/app/start_art.h"
#include "orvanta/controls/ui/hover_bitmap_button.h"
#include "orvanta/controls/ui/icon_button.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

namespace corv {

using controls::CHoverBitmapButton;
using controls::CIconButton;

namespace {

// Where the family buttons stand on the choice page, under its text.
wxPoint FamilyButtonPlace(int button) { return wxPoint(90 + button * 185, 175); }

}  // namespace

CStartDlg::CStartDlg(wxWindow* parent, int family, bool startMode)
    : wxDialog(parent, 323, wxString(), wxPoint(0, 0), wxSize(kStartPageWidth, kStartPageHeight), wxBORDER_NONE),
      m_guide(family, startMode)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A pressed picture button moves by a pixel; the strip it leaves shows this colour, the one of the band
    // the buttons stand on.
    SetBackgroundColour(wxColour(32, 52, 96));

    m_pre = new CHoverBitmapButton(this, IDC_PRE, "Pre", wxPoint(460, 360), wxSize(77, 32));
    m_next = new CHoverBitmapButton(this, IDC_NEXT, "Next", wxPoint(570, 360), wxSize(78, 33));
    m_start = new CHoverBitmapButton(this, IDC_START, "Start", wxPoint(570, 360), wxSize(77, 32));
    m_pre->SetBitmaps(&Picture(PIC_PRE));
    m_next->SetBitmaps(&Picture(PIC_NEXT));
    m_start->SetBitmaps(&Picture(PIC_START));
    m_pre->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPre(); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });

    for (int i = 0; i < 3; ++i) {
        m_family[i] = new CIconButton(this, IDC_FAMILY0 + i, wxString(), FamilyButtonPlace(i),
                                      wxSize(kFamilyButtonWidth, kFamilyButtonHeight));
        m_family[i]->SetName(FamilyName(i));
        m_family[i]->EnableTransparent(false);
        m_family[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { OnFamily(i); });
    }
    // The first two family buttons chime when the pointer comes over them.
    for (int i = 0; i < 2; ++i)
        m_family[i]->SetSound(StartSound(kGuideHoverSound), false, true);
    SetFamilyPictures();

    // Enter does nothing; Esc ends the dialog as Cancel. The dialog has no Cancel button for the base class
    // to press on Esc, so the key is taken here; the family chosen so far stands.
    SetAffirmativeId(wxID_NONE);
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
            EndModal(wxID_CANCEL);
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_PAINT, &CStartDlg::OnPaint, this);
    // The guide stands at the screen's top left corner. A window manager places a new window where it likes
    // (a dialog over the middle of the main window): once it has placed the guide, the guide moves back, once.
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        if (m_bPlaced || !IsShown() || GetPosition() == wxPoint(0, 0))
            return;
        m_bPlaced = true;
        CallAfter([this] { Move(0, 0); });
    });
    SetSize(0, 0, kStartPageWidth, kStartPageHeight);
    ShowPage();
}

const wxBitmap& CStartDlg::Picture(int id)
{
    auto found = m_pictures.find(id);
    if (found == m_pictures.end())
        found = m_pictures.emplace(id, StartPicture(id)).first;
    return found->second;
}

void CStartDlg::SetFamilyPictures()
{
    for (int i = 0; i < 3; ++i) {
        const int picture = m_guide.FamilyButtonPicture(i);
        if (picture == m_familyPicture[i])
            continue;
        m_familyPicture[i] = picture;
        m_family[i]->SetBitmaps(Picture(picture), kFamilyKey);
        m_family[i]->FitToImage();
    }
}

void CStartDlg::ShowPage()
{
    const StartGuide::Buttons buttons = m_guide.VisibleButtons();
    m_pre->Show(buttons.pre);
    m_next->Show(buttons.next);
    m_start->Show(buttons.start);
    if (buttons.families) {
        // The family pictures stand on the page's picture: their key-coloured pixels show it through.
        const wxBitmap& page = Picture(m_guide.PagePicture());
        for (CIconButton* button : m_family)
            button->CaptureBackground(page);
    }
    for (CIconButton* button : m_family)
        button->Show(buttons.families);
    Refresh(true);
}

void CStartDlg::OnPre()
{
    if (m_guide.Pre())
        ShowPage();
}

void CStartDlg::OnNext()
{
    if (m_guide.Next())
        ShowPage();
}

void CStartDlg::OnFamily(int family)
{
    if (!m_guide.ChooseFamily(family))
        return;
    SetFamilyPictures();
}

void CStartDlg::DrawPage(wxDC& dc)
{
    const wxBitmap& picture = Picture(m_guide.PagePicture());
    const wxSize client = GetClientSize();
    if (!picture.IsOk()) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        return;
    }
    if (picture.GetSize() == client) {
        dc.DrawBitmap(picture, 0, 0, false);
        return;
    }
    wxMemoryDC memory;
    memory.SelectObjectAsSource(picture);
    dc.StretchBlit(0, 0, client.x, client.y, &memory, 0, 0, picture.GetWidth(), picture.GetHeight());
}

void CStartDlg::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DrawPage(dc);
}

}  // namespace corv
