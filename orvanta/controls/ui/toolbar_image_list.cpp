/*
 * Turns a strip of side-by-side images into bitmaps for a normal, a hot and a disabled state, and
 * draws one of them by state and index. Pixels pass from wxImage to PixelRows, where the colour
 * arithmetic is done, and back. Create must succeed before AddBitmap or DrawImage will work, and
 * it fixes the image size and colour mode that both rely on. Lists filled together share one
 * index, so an image has the same number in each state.
 */
#include "orvanta/controls/ui/toolbar_image_list.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace corv::controls {

wxImage ToWxImage(const PixelRows& rows, std::optional<Rgb> key)
{
    // The buffer starts uncleared, which is fine because the loop below writes each pixel.
    wxImage image(rows.width, rows.height, false);
    if (rows.bytesPerPixel == 4)
        image.InitAlpha();
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < rows.width; ++x) {
            const std::uint8_t* p = rows.Pixel(x, y);
            image.SetRGB(x, y, p[0], p[1], p[2]);
            if (rows.bytesPerPixel == 4)
                image.SetAlpha(x, y, p[3]);
        }
    // The key counts only for rows without alpha; four-byte rows carry their transparency per
    // pixel.
    if (key && rows.bytesPerPixel == 3)
        image.SetMaskColour(key->r, key->g, key->b);
    return image;
}

// Only colours and, on request, alpha are copied; a mask colour set in the image is not carried
// over.
PixelRows FromWxImage(const wxImage& image, bool keepAlpha)
{
    const bool alpha = keepAlpha && image.HasAlpha();
    PixelRows rows = PixelRows::Make(image.GetWidth(), image.GetHeight(), alpha ? 4 : 3, 4);
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < rows.width; ++x) {
            std::uint8_t* p = rows.Pixel(x, y);
            p[0] = image.GetRed(x, y);
            p[1] = image.GetGreen(x, y);
            p[2] = image.GetBlue(x, y);
            if (alpha)
                p[3] = image.GetAlpha(x, y);
        }
    return rows;
}

bool CToolBarImageList::Create(int cx, int cy, int trueColour, int initialCount)
{
    // Emptied before the size is checked, so a refused call leaves no images and a width of -1,
    // which makes AddBitmap and DrawImage return false.
    m_cx = m_cy = -1;
    m_listNormal.clear();
    m_listHot.clear();
    m_listDisabled.clear();
    m_masks.clear();
    if (cx < 1 || cy < 1)
        return false;
    // Every desktop this runs on shows 32-bit images; the 16-colour mode stays for callers that ask for it.
    m_nColorFlag = trueColour == 1 ? 32 : 4;
    m_listNormal.reserve(static_cast<std::size_t>(std::max(initialCount, 0)));
    m_cx = cx;
    m_cy = cy;
    return true;
}

bool CToolBarImageList::AddBitmap(const wxImage& strip)
{
    if (m_cx < 1 || !strip.IsOk() || strip.GetHeight() < m_cy)
        return false;
    // With alpha kept there is no key, so an opaque pixel that happens to have the key colour
    // stays visible.
    const bool keepAlpha = m_nColorFlag == 32 && strip.HasAlpha();
    const std::optional<Rgb> key = keepAlpha ? std::nullopt : std::optional<Rgb>(kToolbarKey);
    // The division drops a partial image at the right: a strip 50 wide with images 16 wide asks
    // for 3 and leaves 2 columns unused.
    const auto rects = SliceStrip(strip.GetWidth(), m_cy, m_cx, strip.GetWidth() / m_cx);
    for (const Rect& r : rects) {
        const PixelRows image = FromWxImage(strip.GetSubImage(wxRect(r.left, r.top, r.Width(), r.Height())), keepAlpha);
        m_listNormal.emplace_back(ToWxImage(image, key));
        if (m_nColorFlag == 4) {
            // The shape for embossing: everything but the transparent colour and white.
            wxImage shape(m_cx, m_cy);
            for (int y = 0; y < m_cy; ++y)
                for (int x = 0; x < m_cx; ++x) {
                    const Rgb c = image.At(x, y);
                    const bool blank = c == kToolbarKey || c == Rgb{255, 255, 255};
                    const unsigned char v = blank ? 255 : 0;
                    shape.SetRGB(x, y, v, v, v);
                }
            // Added in step with m_listNormal, as DrawImage looks up the shape by the same index;
            // the hot and disabled lists stay empty in this mode.
            m_masks.emplace_back(shape);
            continue;
        }
        m_listDisabled.emplace_back(ToWxImage(MakeDisabledImage(image, key), key));
        m_listHot.emplace_back(ToWxImage(MakeHotImage(image, key), key));
    }
    return true;
}

const std::vector<wxBitmap>* CToolBarImageList::GetImageList(int index) const
{
    switch (index) {
    case STATE_NORMAL: return &m_listNormal;
    case STATE_HOT: return m_nColorFlag == 4 ? nullptr : &m_listHot;
    case STATE_DISABLED: return m_nColorFlag == 4 ? nullptr : &m_listDisabled;
    default: return nullptr;
    }
}

wxBitmap CToolBarImageList::Image(int state, int index) const
{
    // With 16 colours a hot image falls back to the normal one, while a disabled one gives a null
    // bitmap, since DrawImage builds that look from the shape.
    const std::vector<wxBitmap>* list = GetImageList(m_nColorFlag == 4 && state == STATE_HOT ? STATE_NORMAL : state);
    if (!list || index < 0 || index >= static_cast<int>(list->size()))
        return wxNullBitmap;
    return (*list)[static_cast<std::size_t>(index)];
}

bool CToolBarImageList::DrawImage(wxDC& dc, int x, int y, int state, int index) const
{
    // Checking state and index here ensures that the lookups below find an entry.
    if (m_cx < 1 || index < 0 || index >= GetImageCount() || state < 0 || state > 2)
        return false;
    const auto draw = [&](const wxBitmap& bitmap, int at_x, int at_y) {
        wxImage image = bitmap.ConvertToImage();
        dc.DrawBitmap(wxBitmap(image.Scale(16, 15, wxIMAGE_QUALITY_HIGH)), at_x, at_y, true);
    };
    if (m_nColorFlag != 4 || state != STATE_DISABLED) {
        draw(Image(state, index), x, y);
        return true;
    }
    // 16 colours: the shape in the highlight colour one pixel right and down, then in the shadow colour.
    wxImage shape = m_masks[static_cast<std::size_t>(index)].ConvertToImage().Scale(16, 15);
    // The order matters: at (10, 20) the first pass lands at (11, 21) and the second at (10, 20),
    // covering the first where they overlap.
    for (const auto& [colour, offset] : {std::pair{wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT), 1},
                                         std::pair{wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 0}}) {
        wxImage painted(16, 15);
        painted.SetMaskColour(255, 255, 255);
        for (int py = 0; py < 15; ++py)
            for (int px = 0; px < 16; ++px) {
                const bool ink = shape.GetRed(px, py) < 128;
                painted.SetRGB(px, py, ink ? colour.Red() : 255, ink ? colour.Green() : 255, ink ? colour.Blue() : 255);
            }
        dc.DrawBitmap(wxBitmap(painted), x + offset, y + offset, true);
    }
    return true;
}

}  // namespace corv::controls
