#include "orvanta/positioning/ui/map_dlg.h"
#include "platform/replace_file.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/positioning/locator/cell_locator.h"

#include <wx/stattext.h>
#include <wx/webview.h>

#include <fstream>

namespace corv {

namespace {

using controls::kPageGrey;

// The page is written whole and then put in place: a write that fails keeps the page that was there.
bool WriteFile(const std::filesystem::path& path, const std::string& text)
{
    return ReplaceFileWhole(path, text).ok();
}

}  // namespace

CMapDlg::CMapDlg(wxWindow* parent, MapDialogContext context)
    : wxDialog(parent, wxID_ANY, "Map", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_dLatitude(context.settings.centreLatitude),
      m_dLongitude(context.settings.centreLongitude),
      m_context(std::move(context))
{
    SetBackgroundColour(kPageGrey);
    // The dialog's own size (355 x 201 dialog units) with the framed area at (7, 7), 341 x 187.
    SetClientSize(ConvertDialogToPixels(wxSize(355, 201)));
    m_frame = new wxStaticText(this, IDC_MAP_FRAME, wxString(), ConvertDialogToPixels(wxPoint(7, 7)),
                               ConvertDialogToPixels(wxSize(341, 187)), wxBORDER_SIMPLE);
    m_client = GetClientSize();
    Bind(wxEVT_SIZE, &CMapDlg::OnSize, this);
    // Enter and Esc close the dialog, also while the map pane has the keys (the dialog has no buttons for
    // them to press).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE || event.GetKeyCode() == WXK_RETURN ||
            event.GetKeyCode() == WXK_NUMPAD_ENTER) {
            EndModal(event.GetKeyCode() == WXK_ESCAPE ? wxID_CANCEL : wxID_OK);
            return;
        }
        event.Skip();
    });
}

int CMapDlg::ShowModal()
{
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CMapDlg::OnInitDialog()
{
    // The main window's configured size less 50 pixels each way; the framed area grows with it.
    // The children shrink first: the toolkit keeps a window no smaller than the children it holds.
    const wxSize target(m_context.mainWindowSize.x - 50, m_context.mainWindowSize.y - 50);
    ScaleChildrenTo(target - (GetSize() - GetClientSize()));
    SetMinSize(wxSize(100, 100));
    SetSize(target);
    ScaleChildrenTo(GetClientSize());
    CentreOnParent();
    m_frame->Hide();
    if (wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
        m_browser = wxWebView::New(this, IDC_BROWSER, wxString(), m_frame->GetPosition(), m_frame->GetSize());
        m_browser->SetName("Test");
        m_browser->Show();
    }
    m_client = GetClientSize();
    WriteBigMapPage();
}

void CMapDlg::OnSize(wxSizeEvent& event)
{
    ScaleChildren();
    event.Skip();
}

void CMapDlg::ScaleChildren() { ScaleChildrenTo(GetClientSize()); }

void CMapDlg::ScaleChildrenTo(wxSize client)
{
    if (m_client.x <= 0 || m_client.y <= 0 || client == m_client)
        return;
    for (wxWindow* child : GetChildren()) {
        const wxRect r = child->GetRect();
        const MapRect scaled = ScaleChildRect({r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1}, m_client.x, m_client.y,
                                              client.x, client.y);
        child->SetSize(scaled.left, scaled.top, scaled.right - scaled.left, scaled.bottom - scaled.top);
    }
    m_client = client;
}

bool CMapDlg::WriteBigMapPage()
{
    if (!m_browser)
        return false;
    MapPageParams params;
    params.latitude = m_dLatitude;
    params.longitude = m_dLongitude;
    params.zoom = m_nZoom;
    params.satellite = m_nMapType == 0 ? 0 : 1;
    const std::filesystem::path page = m_context.pageFolder / "Google-earth.html";
    const std::filesystem::path sized = m_context.pageFolder / "Google-earth-max.html";
    const std::string text = MapDialogPageHtml(params, m_context.settings);
    if (!WriteFile(page, text) || !WriteFile(sized, BigMapPageHtml(text, m_client.x, m_client.y))) {
        m_browser->SetPage("<p style=\"margin: 2em; font: 14px sans-serif\">The map page could not be written to " +
                               wxString::FromUTF8(m_context.pageFolder.string()) + "</p>",
                           wxString());
        return false;
    }
    m_pageFile = sized;
    m_browser->LoadURL(wxString::FromUTF8("file://" + sized.string()));
    return true;
}

}  // namespace corv
