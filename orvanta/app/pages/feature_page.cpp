#include "orvanta/app/pages/feature_page.h"

namespace corv {

CFeaturePage::CFeaturePage(wxWindow* parent, PageKind kind, int templateId)
    : wxScrolled<wxPanel>(parent, templateId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE | wxVSCROLL),
      m_kind(kind),
      m_templateId(templateId)
{
    SetScrollRate(0, 10);
}

}  // namespace corv
