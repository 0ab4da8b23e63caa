// The "Map" dialog of the cell-locator page: one web pane over most of the dialog, showing the first map page
// built for the centre, zoom and map type the opener sets, with its map element sized to the dialog. The
// dialog takes the main window's configured size less 50 pixels each way; Enter and Esc close it.
#pragma once

#include "orvanta/positioning/maps/map_pages.h"

#include <wx/dialog.h>

#include <filesystem>

class wxWebView;

namespace corv {

struct MapDialogContext {
    std::filesystem::path pageFolder;  // where Google-earth.html and Google-earth-max.html are written
    MapPageSettings settings;          // service addresses and the default centre
    wxSize mainWindowSize{950, 800};   // sysparam.ini nwidth, nheight
};

class CMapDlg : public wxDialog {
public:
    enum { IDC_MAP_FRAME = 1389, IDC_BROWSER = 2000 };

    CMapDlg(wxWindow* parent, MapDialogContext context);

    // Set by the opener before the modal run.
    int m_nZoom = 16;
    int m_nMapType = 1;  // 0 road map, 3 any other type
    double m_dLatitude = 0;
    double m_dLongitude = 0;

    int ShowModal() override;
    wxWebView* Browser() const { return m_browser; }
    // The page file the browser shows; empty until written.
    const std::filesystem::path& PageFile() const { return m_pageFile; }

private:
    void OnInitDialog();
    void OnSize(wxSizeEvent& event);
    void ScaleChildren();
    // Moves every child from the client size last laid out for to `client`, in proportion.
    void ScaleChildrenTo(wxSize client);
    // Writes the dialog's map page and its sized copy, and shows the copy; false when a file cannot be
    // written (the pane then says so).
    bool WriteBigMapPage();

    MapDialogContext m_context;
    wxWindow* m_frame = nullptr;
    wxWebView* m_browser = nullptr;
    wxSize m_client;  // the client size the children were last laid out for
    std::filesystem::path m_pageFile;
};

}  // namespace corv
