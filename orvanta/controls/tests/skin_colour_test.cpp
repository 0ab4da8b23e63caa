/*
 * Pins the colour arithmetic and the button model that uses it: result codes, the choice of image
 * and colours by state, and the placement of image and caption. Most checks are tables of inputs
 * with expected values worked out by hand, run in a loop with SCOPED_TRACE naming the failing row.
 * The model tests set options on an IconButtonModel first and then ask it for a look or a
 * rectangle, so no window is needed.
 */
#include "orvanta/controls/icon_button_model.h"
#include "orvanta/controls/skin_colour.h"

#include <gtest/gtest.h>

namespace corv::controls {
namespace {

TEST(ShiftColor, MovesAllChannelsByTheLargestAmountThatKeepsThemInRange)
{
    // The channel nearest the limit decides the step for all three. In the first row 230 has room
    // for only 25 of the 40, so every channel rises by 25; in the second, 10 allows only 10 of the
    // 30 down.
    const struct {
        Rgb in;
        int shade;
        Rgb out;
    } cases[] = {
        {{230, 100, 100}, 40, {255, 125, 125}},
        {{10, 100, 200}, -30, {0, 90, 190}},
        {{10, 100, 200}, 0, {10, 100, 200}},
        {{0, 0, 0}, 255, {255, 255, 255}},
        {{255, 255, 255}, 20, {255, 255, 255}},
        {{50, 60, 70}, -255, {0, 10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shade);
        EXPECT_EQ(ShiftColor(c.in, c.shade), c.out);
    }
}

TEST(DimAndGrey, TruncatedChannelArithmetic)
{
    // Each channel is multiplied by 1 - 0.25 and cut, not rounded: 101 gives 75.75 and becomes 75,
    // 3 gives 2.25 and becomes 2.
    EXPECT_EQ(DimColor({200, 101, 3}, 0.25), (Rgb{150, 75, 2}));
    EXPECT_EQ(DimColor({200, 101, 3}, 0.0), (Rgb{200, 101, 3}));
    // A factor above 1 leaves the colour as it was; it is not clamped to 1, which would give
    // black.
    EXPECT_EQ(DimColor({200, 101, 3}, 1.5), (Rgb{200, 101, 3}));
    EXPECT_EQ(DimColor({200, 101, 3}, 1.0), (Rgb{0, 0, 0}));
    EXPECT_EQ(GreyOf({255, 0, 0}), (Rgb{76, 76, 76}));
    EXPECT_EQ(GreyOf({255, 255, 255}), (Rgb{255, 255, 255}));
    // 0.299 * 10 + 0.587 * 20 + 0.114 * 30 = 18.15, cut to 18.
    EXPECT_EQ(GreyOf({10, 20, 30}), (Rgb{18, 18, 18}));
}

TEST(IconButtonModel, SetterResultCodesLeaveBadValuesUnapplied)
{
    // Face and text differ from each other, so the check after the reset can tell which one a slot
    // received.
    SystemColours system;
    system.face = {1, 2, 3};
    system.text = {4, 5, 6};
    IconButtonModel m(system);
    Rgb c;
    EXPECT_EQ(m.SetColor(6, {9, 9, 9}), IBR_BADINDEX);
    EXPECT_EQ(m.SetColor(-1, {9, 9, 9}), IBR_BADINDEX);
    EXPECT_EQ(m.GetColor(6, &c), IBR_BADINDEX);
    // Shades run from -255 to 255; one step beyond either end is refused.
    EXPECT_EQ(m.ShiftColor(0, 256), IBR_BADPARAM);
    EXPECT_EQ(m.ShiftColor(0, -256), IBR_BADPARAM);
    EXPECT_EQ(m.ShiftColor(7, 10), IBR_BADINDEX);
    ASSERT_EQ(m.SetColor(ICLR_BACK_ACTIVE, {230, 100, 100}), IBR_OK);
    // The shift works on the stored colour and keeps the same limit as the free function: 230 can
    // rise by only 25.
    EXPECT_EQ(m.ShiftColor(ICLR_BACK_ACTIVE, 40), IBR_OK);
    ASSERT_EQ(m.GetColor(ICLR_BACK_ACTIVE, &c), IBR_OK);
    EXPECT_EQ(c, (Rgb{255, 125, 125}));

    EXPECT_EQ(m.SetAlign(4), IBR_BADALIGN);
    // The refused value 4 must leave the initial alignment in place.
    EXPECT_EQ(m.Align(), IALIGN_LEFT);
    EXPECT_EQ(m.SetAlign(IALIGN_CORNER), IBR_OK);
    EXPECT_EQ(m.SetPushedLook(2), IBR_BADPUSHSTYLE);
    EXPECT_EQ(m.PressedOffsetX(), 1);
    EXPECT_EQ(m.SetPushedLook(1), IBR_OK);
    EXPECT_EQ(m.PressedOffsetY(), 2);

    // Changes colours first, so that the reset has something to undo.
    m.SetTextColor({153, 51, 51});
    m.ResetColors();
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(m.GetColor(i, &c), IBR_OK);
        // Even slots hold backgrounds and return to the face colour, odd slots hold text colours.
        EXPECT_EQ(c, i % 2 == 0 ? system.face : system.text) << i;
    }
}

TEST(IconButtonModel, StateChoosesImageAndColours)
{
    IconButtonModel m;
    // The red values 1, 2 and 3 serve as tags that show which background was picked.
    m.SetColor(ICLR_BACK_ACTIVE, {1, 0, 0});
    m.SetColor(ICLR_BACK_NORMAL, {2, 0, 0});
    m.SetColor(ICLR_BACK_FOCUS, {3, 0, 0});
    // A pressed look wins over focus: it takes the active background 1 and image 0. In check mode,
    // hovering changes the background but not the image.
    const struct {
        const char* name;
        bool flat, checkMode, checked, selected, hover, focused, menu;
        bool pressed;
        int image;  // with a normal image
        std::uint8_t back;
    } cases[] = {
        {"idle", true, false, false, false, false, false, false, false, 1, 2},
        {"hovered flat", true, false, false, false, true, false, false, false, 0, 1},
        {"hovered 3-D shows no hover", false, false, false, false, true, false, false, false, 1, 2},
        {"focused", true, false, false, false, false, true, false, false, 1, 3},
        {"pressed", true, false, false, true, false, true, false, true, 0, 1},
        {"menu open looks pressed", true, false, false, false, false, false, true, true, 0, 1},
        {"checked", true, true, true, false, false, false, false, true, 0, 1},
        {"check mode hovered unchecked keeps normal image", true, true, false, false, true, false, false, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.m_bFlat = c.flat;
        m.m_bCheckMode = c.checkMode;
        m.m_bChecked = c.checked;
        const ButtonLook look = m.LookOf(c.selected, c.hover, c.focused, false, c.menu);
        EXPECT_EQ(look.pressed, c.pressed);
        EXPECT_EQ(m.ImageIndex(look, true), c.image);
        // Without a separate normal image, index 0 serves every state.
        EXPECT_EQ(m.ImageIndex(look, false), 0);
        EXPECT_EQ(m.BackColour(look).r, c.back);
    }
}

TEST(IconButtonModel, ImageAndCaptionPlacementForEveryAlignment)
{
    // The image is 16 by 16, so centring in 100 by 40 puts it at (100 - 16) / 2 = 42 and (40 - 16)
    // / 2 = 12. Beside a caption it keeps 3 pixels from its edge, on the right 100 - 3 - 16 = 81.
    const Rect item{0, 0, 100, 40};
    const struct {
        const char* name;
        int align;
        bool caption;
        bool pressed;
        bool checkMode;
        Rect image;
        Rect captionAfter;
    } cases[] = {
        {"left, caption", IALIGN_LEFT, true, false, false, {3, 12, 19, 28}, {19, 0, 100, 40}},
        {"left, no caption: centred", IALIGN_LEFT, false, false, false, {42, 12, 58, 28}, {0, 0, 100, 40}},
        {"top, caption", IALIGN_TOP, true, false, false, {42, 3, 58, 19}, {0, 16, 100, 40}},
        {"top, no caption: centred", IALIGN_TOP, false, false, false, {42, 12, 58, 28}, {0, 0, 100, 40}},
        {"right, caption", IALIGN_RIGHT, true, false, false, {81, 12, 97, 28}, {3, 0, 81, 40}},
        {"right, no caption: centred across, at the top", IALIGN_RIGHT, false, false, false, {42, 0, 58, 16},
         {0, 0, 100, 40}},
        {"corner", IALIGN_CORNER, true, false, false, {0, 0, 16, 16}, {0, 0, 100, 40}},
        {"pressed moves the image", IALIGN_LEFT, false, true, false, {43, 13, 59, 29}, {0, 0, 100, 40}},
        {"pressed in check mode does not", IALIGN_LEFT, false, true, true, {42, 12, 58, 28}, {0, 0, 100, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IconButtonModel m;
        ASSERT_EQ(m.SetAlign(c.align), IBR_OK);
        m.m_bCheckMode = c.checkMode;
        // Goes in as the whole item; PlaceImage cuts the image's share off it in place.
        Rect caption = item;
        EXPECT_EQ(m.PlaceImage(c.caption, item, &caption, c.pressed, 16, 16), c.image);
        EXPECT_EQ(caption, c.captionAfter);
    }
    IconButtonModel m;
    // Odd remainders are cut: (100 - 41) / 2 = 29 and (40 - 13) / 2 = 13. Left placement changes
    // only the horizontal position.
    EXPECT_EQ(m.PlaceCaption({0, 0, 100, 40}, 41, 13), (Rect{29, 13, 70, 26}));
    m.m_bCaptionLeft = true;
    EXPECT_EQ(m.PlaceCaption({0, 0, 100, 40}, 41, 13), (Rect{0, 13, 41, 26}));
}

}  // namespace
}  // namespace corv::controls
