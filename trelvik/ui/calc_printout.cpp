/*
 * Draws the single printed page of a structure view. DrawPrintPage lets LayoutPrintPage place
 * pictures, rules and texts in units of 0.01 inch, with text measured on the target device through
 * PageDevice, and then draws them in that order in device pixels. CCalcPrintout prepares the
 * device context so that one logical unit is one printer pixel, on paper and in the preview alike.
 * CreatePrintFonts has to run beforehand, or the text appears in the device's own font.
 */
#include "trelvik/ui/calc_printout.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <array>
#include <cmath>
#include <ctime>

#include "trelvik/ui/structure_picture.h"

namespace trelvik {
namespace {

constexpr const char* kPrintFace = "Times New Roman";
constexpr int kLogoWidth = 467;
constexpr int kLogoHeight = 146;

// 0.01 inch on the device: x to the right, y upwards, so the page lies at negative y.
class PageDevice {
public:
    // At 600 pixels per inch the scale is 6: one unit of 0.01 inch covers 6 pixels.
    PageDevice(wxDC& dc, const wxSize& ppi, const CPrintFonts& fonts) : m_dc(dc), m_sx(ppi.x / 100.0), m_sy(ppi.y / 100.0)
    {
        // The order has to match the values of PrintFont, which Select uses as the index.
        const std::array<std::pair<const wxFont*, int>, 3> fontSizes = {
            std::pair{&fonts.m_pFontPrint, 18}, std::pair{&fonts.m_pFontFooter, 10}, std::pair{&fonts.m_pFontLogo, 20}};
        for (std::size_t i = 0; i < fontSizes.size(); ++i) m_fonts[i] = SizedFont(*fontSizes[i].first, fontSizes[i].second);
    }

    int X(int x) const { return static_cast<int>(std::lround(x * m_sx)); }
    // The sign flips here: a y of -100 lies 600 pixels down at 600 pixels per inch. Lengths go
    // through H, which keeps the sign.
    int Y(int y) const { return static_cast<int>(std::lround(-y * m_sy)); }
    int W(int w) const { return static_cast<int>(std::lround(w * m_sx)); }
    int H(int h) const { return static_cast<int>(std::lround(h * m_sy)); }

    void Select(PrintFont font)
    {
        const wxFont& f = m_fonts[static_cast<std::size_t>(font)];
        m_dc.SetFont(f.IsOk() ? f : m_deviceFont);
    }

    TextExtent Measure(PrintFont font, std::string_view text)
    {
        // The extent is taken in device pixels and turned back into page units, so the layout
        // works with the widths the text will really have. The font stays selected afterwards.
        Select(font);
        wxCoord w = 0, h = 0;
        m_dc.GetTextExtent(wxString::FromUTF8(text.data(), text.size()), &w, &h);
        return {static_cast<int>(std::lround(w / m_sx)), static_cast<int>(std::lround(h / m_sy))};
    }

    wxDC& Dc() { return m_dc; }

private:
    // The font with a cell height of `height` units on this device: set, measured, set again to the
    // height the device really gives it.
    wxFont SizedFont(const wxFont& base, int height)
    {
        if (!base.IsOk()) return wxFont();
        const int target = std::max(1, H(height));
        wxFont font = base;
        font.SetPixelSize(wxSize(0, target));
        m_dc.SetFont(font);
        const int got = m_dc.GetCharHeight();
        // Requested and delivered heights are taken as proportional: if 108 pixels were asked for
        // and 120 came out, the second request is 108 * 108 / 120 = 97.
        if (got > 0 && got != target) font.SetPixelSize(wxSize(0, std::max(1, target * target / got)));
        return font;
    }

    wxDC& m_dc;
    double m_sx;
    double m_sy;
    std::array<wxFont, 3> m_fonts;
    // Taken before the constructor's body runs, because SizedFont changes the font of the device
    // while measuring.
    wxFont m_deviceFont = m_dc.GetFont();
};

// The structure's picture in black and white, as the screen draws it at 325 by 200.
wxImage StructurePrintImage(const PrintContent& content)
{
    wxBitmap bitmap(CStructurePicture::kWidth, CStructurePicture::kHeight, 24);
    {
        // The inner block ends the memory DC, which releases the bitmap before it is converted
        // below.
        wxMemoryDC mem(bitmap);
        mem.SetBackground(*wxWHITE_BRUSH);
        mem.Clear();
        DrawCrossSection(mem, wxRect(0, 0, CStructurePicture::kWidth, CStructurePicture::kHeight), content.structure,
                         content.inputs.plane, content.inputs.lowerGround);
    }
    return bitmap.ConvertToImage().ConvertToGreyscale();
}

// The logo: the program's name in a frame, black on white.
wxImage LogoImage()
{
    wxBitmap bitmap(kLogoWidth, kLogoHeight, 24);
    {
        wxMemoryDC mem(bitmap);
        mem.SetBackground(*wxWHITE_BRUSH);
        mem.Clear();
        mem.SetPen(wxPen(*wxBLACK, 6));
        mem.SetBrush(*wxTRANSPARENT_BRUSH);
        // Inset by half the 6-pixel pen, so that the frame is not cut off at the bitmap's edge.
        mem.DrawRectangle(3, 3, kLogoWidth - 6, kLogoHeight - 6);
        wxFont font(wxFontInfo().Family(wxFONTFAMILY_ROMAN).Bold().Italic());
        font.SetPixelSize(wxSize(0, 90));
        mem.SetFont(font);
        mem.SetTextForeground(*wxBLACK);
        const wxSize ext = mem.GetTextExtent("Trelvik");
        mem.DrawText("Trelvik", (kLogoWidth - ext.x) / 2, (kLogoHeight - ext.y) / 2);
    }
    return bitmap.ConvertToImage();
}

// Stretches an image into the rectangle of a placed bitmap.
void StretchImage(PageDevice& dev, const wxImage& image, const PrintedBitmap& at)
{
    const int w = std::max(1, dev.W(at.width));
    // A placed bitmap carries a negative height because y grows upwards: -200 gives 1200 pixels at
    // 600 pixels per inch.
    const int h = std::max(1, dev.H(-at.height));
    dev.Dc().DrawBitmap(wxBitmap(image.Scale(w, h, wxIMAGE_QUALITY_HIGH)), dev.X(at.left), dev.Y(at.top));
}

}  // namespace

void CPrintFonts::CreatePrintFonts()
{
    // Heights are given per device; the faces fall back to the system's serif where the named one is missing.
    m_pFontPrint = wxFont(wxFontInfo(12).FaceName(kPrintFace).Family(wxFONTFAMILY_ROMAN));
    m_pFontFooter = wxFont(wxFontInfo(7).FaceName(kPrintFace).Family(wxFONTFAMILY_ROMAN));
    m_pFontLogo = wxFont(wxFontInfo(14).FaceName(kPrintFace).Family(wxFONTFAMILY_ROMAN).Italic());
    // The weight can be set only on a valid font; an invalid one is left for Select to replace.
    if (m_pFontLogo.IsOk()) m_pFontLogo.SetNumericWeight(900);
}

void DrawPrintPage(wxDC& dc, const wxSize& ppi, const PrintContent& content, const CPrintFonts& fonts,
                   const std::tm& now)
{
    const wxFont oldFont = dc.GetFont();
    const wxPen oldPen = dc.GetPen();
    // Built after the old font is saved, since sizing the print fonts changes the one on the
    // device.
    PageDevice dev(dc, ppi, fonts);
    const PrintPage page = LayoutPrintPage(content, now, DefaultBranding(),
                                           [&](PrintFont f, std::string_view t) { return dev.Measure(f, t); });
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (const PrintedBitmap& b : page.bitmaps)
        StretchImage(dev, b.picture == PrintedPicture::Structure ? StructurePrintImage(content) : LogoImage(), b);
    for (const PrintedRule& r : page.rules) {
        // A rule so thin that its width rounds to zero still gets one pixel.
        dc.SetPen(wxPen(*wxBLACK, std::max(1, dev.W(r.width))));
        dc.DrawLine(dev.X(r.x1), dev.Y(r.y1), dev.X(r.x2), dev.Y(r.y2));
    }
    for (const PrintedText& t : page.texts) {
        dev.Select(t.font);
        dc.DrawText(wxString::FromUTF8(t.text), dev.X(t.x), dev.Y(t.y));
    }
    dc.SetPen(oldPen);
    dc.SetFont(oldFont);
}

// The content is copied, so later edits do not reach the page. The fonts are held by reference and
// must outlive the printout.
CCalcPrintout::CCalcPrintout(const PrintContent& content, const CPrintFonts& fonts)
    : wxPrintout("Trelvik"), m_content(content), m_fonts(fonts)
{
}

void CCalcPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = *maxPage = *pageFrom = *pageTo = 1;
}

bool CCalcPrintout::OnPrintPage(int page)
{
    if (page != 1) return false;
    try {
        wxDC* dc = GetDC();
        if (!dc) return false;
        // One logical unit per printer pixel, in the preview too (its page is drawn smaller).
        int pageW = 0, pageH = 0, dcW = 0, dcH = 0;
        GetPageSizePixels(&pageW, &pageH);
        dc->GetSize(&dcW, &dcH);
        // A page 5100 pixels wide on a preview canvas of 510 gives a scale of 0.1, and the drawing
        // code still counts in printer pixels.
        const double scale = pageW > 0 && dcW > 0 ? static_cast<double>(dcW) / pageW : 1.0;
        dc->SetUserScale(scale, scale);
        dc->SetDeviceOrigin(0, 0);
        int ppiX = 0, ppiY = 0;
        GetPPIPrinter(&ppiX, &ppiY);
        // Without a resolution the page units cannot be turned into pixels, so the page is
        // reported as failed.
        if (ppiX <= 0 || ppiY <= 0) return false;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        DrawPrintPage(*dc, wxSize(ppiX, ppiY), m_content, m_fonts, local);
        ++m_nPagesDrawn;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace trelvik
