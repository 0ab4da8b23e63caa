#include "orvanta/app/pages/feature_page.h"

namespace corv {

CFeaturePage::CFeaturePage(wxWindow* parent, PageKind kind, int templateId)
    : wxPanel(parent, templateId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_kind(kind),
      m_templateId(templateId)
{
}

}  // namespace corv
