#include "orvanta/controls/hover_button_model.h"

namespace corv::controls {

HoverBitmapChoice ChooseHoverBitmap(bool pressed, bool hover, bool disabled, const bool have[4])
{
    HoverBitmapChoice c;
    if (disabled) {
        c.index = have[HBB_DISABLED] ? HBB_DISABLED : HBB_NORMAL;
        c.embossed = !have[HBB_DISABLED];
    } else if (pressed) {
        c.index = have[HBB_PRESSED] ? HBB_PRESSED : HBB_NORMAL;
        c.offset = !have[HBB_PRESSED];
    } else if (hover) {
        c.index = have[HBB_HOVER] ? HBB_HOVER : HBB_NORMAL;
    }
    return c;
}

Rect PlaceHoverCaption(const Rect& caption, int textW, int textH, int align)
{
    const int free = caption.Width() - textW;
    const int dx = align == 0 ? free / 5 : align == 1 ? free * 4 / 5 : free / 2;
    const int dy = (caption.Height() - textH) / 2 - 1;
    return {caption.left + dx, caption.top + dy, caption.left + dx + textW, caption.top + dy + textH};
}

}  // namespace corv::controls
