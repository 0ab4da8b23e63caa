/*
 * Turns the button's settings and its state of the moment into the colours, image and rectangles a
 * paint needs. LookOf folds selection, check state, hover and an open menu into one ButtonLook;
 * BackColour, TextColour and ImageIndex read only that and the settings, so they agree on what
 * counts as pressed. PlaceCaption expects the caption rectangle as PlaceImage has left it. A
 * setter that can refuse a value checks it before storing, so a bad argument changes nothing.
 */
#include "orvanta/controls/icon_button_model.h"

namespace corv::controls {

int IconButtonModel::SetAlign(int align)
{
    if (align < 0 || align > IALIGN_CORNER)
        return IBR_BADALIGN;
    m_align = align;
    return IBR_OK;
}

int IconButtonModel::SetPushedLook(int look)
{
    if (look == 0) {
        m_pressedDx = 1;
        m_pressedDy = 1;
    } else if (look == 1) {
        m_pressedDx = 0;
        m_pressedDy = 2;
    } else {
        return IBR_BADPUSHSTYLE;
    }
    return IBR_OK;
}

int IconButtonModel::SetColor(int index, Rgb colour)
{
    if (index < 0 || index > ICLR_TEXT_FOCUS)
        return IBR_BADINDEX;
    m_colours[static_cast<std::size_t>(index)] = colour;
    return IBR_OK;
}

int IconButtonModel::GetColor(int index, Rgb* colour) const
{
    if (index < 0 || index > ICLR_TEXT_FOCUS)
        return IBR_BADINDEX;
    *colour = m_colours[static_cast<std::size_t>(index)];
    return IBR_OK;
}

int IconButtonModel::ShiftColor(int index, int shade)
{
    if (index < 0 || index > ICLR_TEXT_FOCUS)
        return IBR_BADINDEX;
    if (shade < -255 || shade > 255)
        return IBR_BADPARAM;
    Rgb& c = m_colours[static_cast<std::size_t>(index)];
    // The qualifier is needed: the bare name would find this member function, which hides the free
    // one.
    c = controls::ShiftColor(c, shade);
    return IBR_OK;
}

int IconButtonModel::SetTextColor(Rgb colour)
{
    m_colours[ICLR_TEXT_ACTIVE] = m_colours[ICLR_TEXT_NORMAL] = m_colours[ICLR_TEXT_FOCUS] = colour;
    return IBR_OK;
}

// Reads m_system, which SetSystemColours only stores; new system colours reach the table when this
// runs, and colours set one by one are lost.
int IconButtonModel::ResetColors()
{
    m_colours[ICLR_BACK_ACTIVE] = m_colours[ICLR_BACK_NORMAL] = m_colours[ICLR_BACK_FOCUS] = m_system.face;
    m_colours[ICLR_TEXT_ACTIVE] = m_colours[ICLR_TEXT_NORMAL] = m_colours[ICLR_TEXT_FOCUS] = m_system.text;
    return IBR_OK;
}

ButtonLook IconButtonModel::LookOf(bool selected, bool hover, bool focused, bool disabled, bool menuShown) const
{
    ButtonLook look;
    // Check mode ignores an open menu, and m_bChecked counts for nothing outside check mode.
    look.pressed = m_bCheckMode ? (selected || m_bChecked) : (selected || menuShown);
    look.hover = hover && m_bFlat;  // a 3-D button never shows hover
    look.focused = focused;
    look.disabled = disabled;
    return look;
}

Rgb IconButtonModel::BackColour(const ButtonLook& look) const
{
    if (look.hover || look.pressed)
        return m_colours[ICLR_BACK_ACTIVE];
    return look.focused ? m_colours[ICLR_BACK_FOCUS] : m_colours[ICLR_BACK_NORMAL];
}

Rgb IconButtonModel::TextColour(const ButtonLook& look) const
{
    if (look.hover || look.pressed)
        return m_colours[ICLR_TEXT_ACTIVE];
    return look.focused ? m_colours[ICLR_TEXT_FOCUS] : m_colours[ICLR_TEXT_NORMAL];
}

int IconButtonModel::ImageIndex(const ButtonLook& look, bool hasNormalImage) const
{
    // In check mode hover alone keeps the normal image, although BackColour already gives the
    // active background.
    const bool active = m_bCheckMode ? look.pressed : (look.pressed || look.hover);
    return active || !hasNormalImage ? 0 : 1;
}

Rect IconButtonModel::PlaceImage(bool hasCaption, const Rect& item, Rect* caption, bool pressed, int w, int h) const
{
    Rect image = item;
    // Both helpers measure the item's size, so right and bottom must stay untouched until the end.
    // An item from 0 to 100 with w = 32 gives left = 34.
    auto centreAcross = [&] { image.left += (image.Width() - w) / 2; };
    auto centreDown = [&] { image.top += (image.Height() - h) / 2; };
    switch (m_align) {
    case IALIGN_LEFT:
        if (!hasCaption) {
            centreAcross();
        } else {
            image.left += m_marginX;
            caption->left += m_marginX + w;
        }
        centreDown();
        break;
    case IALIGN_TOP:
        centreAcross();
        if (!hasCaption) {
            centreDown();
        } else {
            image.top = m_marginY;
            caption->top += h;
        }
        break;
    case IALIGN_RIGHT:
        if (!hasCaption) {
            centreAcross();  // the image stays at the top
        } else {
            caption->right = caption->right - caption->left - m_marginX - w;
            caption->left = m_marginX;
            image.left = item.right - m_marginX - w;
            centreDown();
        }
        break;
    // IALIGN_CORNER: the image stays at the item's top left and the caption rectangle keeps its
    // full size.
    default:
        break;
    }
    // Moves the image alone; a caption that follows the press has to be shifted by the caller.
    if (pressed && !m_bCheckMode)
        image.Offset(m_pressedDx, m_pressedDy);
    image.right = image.left + w;
    image.bottom = image.top + h;
    return image;
}

Rect IconButtonModel::PlaceCaption(const Rect& caption, int textW, int textH) const
{
    // A text larger than the rectangle gives a negative offset and sticks out on both sides.
    const int dx = m_bCaptionLeft ? 0 : (caption.Width() - textW) / 2;
    const int dy = (caption.Height() - textH) / 2;
    return {caption.left + dx, caption.top + dy, caption.left + dx + textW, caption.top + dy + textH};
}

}  // namespace corv::controls
