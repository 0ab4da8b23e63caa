/*
 * Shows a module family's pages as clickable items and turns a click into a page switch. The
 * constructor gives each item a picture and, as its value, the page's index; the notice handler
 * reads that value back and passes it to the host through g_pMainView. The bar uses an image list
 * that the view owns, so the destructor detaches the list first.
 */
#include "orvanta/app/outbar_view.h"

#include "orvanta/app/page_host.h"
#include "orvanta/controls/ui/outlook_bar.h"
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
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxCLIP_CHILDREN),
      m_images(std::make_unique<wxImageList>(kIconSize, kIconSize, true))
{
    using namespace controls;
    // The current page keeps a frame; pages are neither renamed, deleted nor reordered.
    m_bar = new CGfxOutBarCtrl(this, IDC_PAGE_BAR, wxDefaultPosition, wxDefaultSize, OBF_SELECTION_FRAME);
    m_bar->SetBackgroundColour(255, 255, 255);
    m_bar->SetLabelColour(*wxBLACK);
    m_bar->SetIconList(m_images.get(), 2);
    const int folder = m_bar->AppendFolder("Pages", 0);
    for (const PageBarItem& item : PageBarItems(family)) {
        // Add returns the new picture's position in the list, which the item then uses as its
        // image number.
        const int image = m_images->Add(
            wxArtProvider::GetBitmap(ArtForIcon(item.icon), wxART_OTHER, wxSize(kIconSize, kIconSize)));
        m_bar->InsertFolderItem(folder, -1, item.text, image, static_cast<std::uint32_t>(item.index));
    }
    m_bar->SelectFolder(folder);
    // Codes other than a click are ignored and answered with 0.
    m_bar->SetNotifyHandler([this](int code, const OutBarEventInfo& info) -> long {
        if (code == OUTBAR_ITEM_CLICKED)
            OnPageBarClick(static_cast<int>(m_bar->GetItemValue(info.nIndex)), IDC_PAGE_BAR);
        return 0;
    });
    Bind(wxEVT_SIZE, &COutbarView::OnSize, this);
}

COutbarView::~COutbarView()
{
    // The images go before the bar, a child window, does.
    m_bar->SetIconList(nullptr, 2);
}

long COutbarView::OnPageBarClick(int index, int barId)
{
    // Without a page host the click is dropped. The 0 is the wParam that OnShowPage requires
    // before it switches.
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
