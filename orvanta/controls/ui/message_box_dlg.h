// A plain dialog with an OK and a Cancel button and nothing else: OK (or Return) ends it with wxID_OK,
// Cancel (or Escape, or the close box) with wxID_CANCEL.
#pragma once

#include <wx/dialog.h>

namespace corv::controls {

class CMyMessageboxDlg : public wxDialog {
public:
    explicit CMyMessageboxDlg(wxWindow* parent);
};

}  // namespace corv::controls
