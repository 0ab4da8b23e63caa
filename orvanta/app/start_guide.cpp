/*
 * Turns a page index, the mode and the chosen family into picture numbers and button sets. Next
 * and Pre keep the index between 0 and LastPage(), and the table lookups in PagePicture rely on
 * that range. Pictures and buttons are worked out afresh from this state on each call, so a caller
 * asks again after a change.
 */
#include "orvanta/app/start_guide.h"

namespace corv {

bool StartGuide::Next()
{
    if (m_page >= LastPage())
        return false;
    ++m_page;
    return true;
}

bool StartGuide::Pre()
{
    if (m_page <= 0)
        return false;
    --m_page;
    return true;
}

bool StartGuide::ChooseFamily(int family)
{
    if (family < 0 || family > 2 || family == m_nFamily)
        return false;
    m_nFamily = family;
    return true;
}

int StartGuide::PagePicture() const
{
    const bool gsm = m_nFamily == 0;
    if (m_bStartMode) {
        // The zeros are placeholders: pages 2 and 3 depend on the family and return before the
        // table is read.
        static constexpr int kFixed[] = {322, 332, 0, 0, 317, 319};
        if (m_page == 2)
            return gsm ? 320 : 338;
        if (m_page == 3)
            return gsm ? 318 : 346;
        return kFixed[m_page];
    }
    static constexpr int kGuidance[] = {322, 0, 318, 317, 319};
    return m_page == 1 ? (gsm ? 320 : 338) : kGuidance[m_page];
}

int StartGuide::FamilyButtonPicture(int button) const
{
    static constexpr int kChosen[] = {334, 335, 369};
    static constexpr int kOther[] = {333, 336, 370};
    if (button < 0 || button > 2)
        return 0;
    return button == m_nFamily ? kChosen[button] : kOther[button];
}

StartGuide::Buttons StartGuide::VisibleButtons() const
{
    Buttons buttons;
    if (m_page == 0) {
        buttons.next = true;
        return buttons;
    }
    buttons.pre = true;
    if (m_bStartMode && m_page == 1) {
        buttons.next = true;
        buttons.families = true;
        return buttons;
    }
    const bool last = m_page == LastPage();
    buttons.start = last;
    buttons.next = !last;
    return buttons;
}

}  // namespace corv
