// Printing a structure view: the three print fonts and the printout that draws the page laid out by
// LayoutPrintPage on a printer or in the print preview, 0.01 inch to the unit.
#pragma once

#include <wx/font.h>
#include <wx/print.h>

#include "trelvik/views/print_page.h"

namespace trelvik {

// The print fonts. Their faces, weights and styles are set once; their heights (in 0.01 inch) are
// given to each device they print on. A font that cannot be created stays invalid and the device's
// own font is used.
struct CPrintFonts {
    wxFont m_pFontPrint;
    wxFont m_pFontFooter;
    wxFont m_pFontLogo;
    void CreatePrintFonts();
};

class CCalcPrintout : public wxPrintout {
public:
    CCalcPrintout(const PrintContent& content, const CPrintFonts& fonts);

    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool OnPrintPage(int page) override;

    // How many pages were drawn: the preview draws its page again on every repaint.
    int PagesDrawn() const { return m_nPagesDrawn; }

private:
    PrintContent m_content;
    const CPrintFonts& m_fonts;
    int m_nPagesDrawn = 0;
};

// Draws the page of `content`, printed at `now`, on a device context whose logical unit is one device
// pixel of a device with `ppi` pixels per inch; (0, 0) is the top left corner of the printable area.
void DrawPrintPage(wxDC& dc, const wxSize& ppi, const PrintContent& content, const CPrintFonts& fonts,
                   const std::tm& now);

}  // namespace trelvik
