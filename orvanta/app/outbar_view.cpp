#include "orvanta/app/outbar_view.h"

#include "orvanta/app/page_host.h"
#include "orvanta/controls/ui/icon_bar.h"
#include "orvanta/core/page_sets.h"

#include <wx/artprov.h>

namespace corv {

namespace {

// The desktop's stock icons that stand for the bar's icon resources.
wxArtID ArtForIcon(int icon)
{
    switch (icon) {
    case 283: return wxART_GO_HOME;
    case 284: return wxART_NEW;
    case 285: return wxART_TIP;
    case 286: return wxART_HARDDISK;
    case 287: return wxART_REMOVABLE;
    case 313: return wxART_FIND;
    case 367: return wxART_CDROM;
    case 288: return wxART_EXECUTABLE_FILE;
    case 289: return wxART_LIST_VIEW;
    default: return wxART_MISSING_IMAGE;
    }
}

}  // namespace

COutbarView::COutbarView(wxWindow* parent, int family)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxCLIP_CHILDREN)
{
    m_bar = new CIconBar(this, IDC_PAGE_BAR);
    m_bar->SetFont(wxFont(wxFontInfo(wxSize(0, 11)).Family(wxFONTFAMILY_SWISS).Light()));
    for (const PageBarItem& item : PageBarItems(family)) {
        const wxBitmap icon = wxArtProvider::GetBitmap(ArtForIcon(item.icon), wxART_OTHER,
                                                       wxSize(CIconBar::kIconSize, CIconBar::kIconSize));
        m_bar->InsertItem(item.index, item.text, icon);
    }
    m_bar->SetClickHandler([this](int index, int barId) { OnPageBarClick(index, barId); });
    Bind(wxEVT_SIZE, &COutbarView::OnSize, this);
}

long COutbarView::OnPageBarClick(int index, int barId)
{
    if (barId == IDC_PAGE_BAR && g_pMainView)
        g_pMainView->OnShowPage(0, index);
    return 0;
}

void COutbarView::OnSize(wxSizeEvent& event)
{
    m_bar->SetSize(GetClientSize());
    event.Skip();
}

}  // namespace corv
