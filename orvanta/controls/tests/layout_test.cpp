/*
 * Checks the pure layout and choice functions behind skinned windows and bitmap buttons, with
 * plain numbers and flags in place of windows and real bitmaps. Most tests walk a table of cases,
 * each giving the inputs and the exact result. They cover where a skin bitmap is placed, which
 * pixels a colour key leaves, which bitmap a button state picks, and how captions are placed and
 * wrapped.
 */
#include "orvanta/controls/bitmap_skin_model.h"
#include "orvanta/controls/hover_button_model.h"
#include "orvanta/controls/skin_layout.h"

#include <gtest/gtest.h>

namespace corv::controls {
namespace {

TEST(SkinPlacements, ThirteenLayouts)
{
    using V = std::vector<Rect>;
    // Layout 0 tiles, 1 centres, 2 stretches; 3 to 6 repeat along the top, bottom, left and right
    // edges; 7 to 12 place one copy at a corner or at the middle of the top or bottom edge.
    // Repeated copies keep their full size and may run past the client: width 25 needs three tiles
    // of 10, ending at 30. Centring rounds down, so (10 - 15) / 2 becomes -3, where plain integer
    // division would give -2.
    const struct {
        int layout;
        int cw, ch, w, h;
        V expected;
    } cases[] = {
        {0, 25, 15, 10, 10, V{{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10},
                              {0, 10, 10, 20}, {10, 10, 20, 20}, {20, 10, 30, 20}}},
        {1, 25, 15, 10, 10, V{{7, 2, 17, 12}}},
        {1, 10, 10, 15, 13, V{{-3, -2, 12, 11}}},  // larger than the client: negative, rounded down
        {2, 25, 15, 10, 10, V{{0, 0, 25, 15}}},
        {3, 25, 15, 10, 10, V{{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}}},
        {4, 25, 15, 10, 10, V{{0, 5, 10, 15}, {10, 5, 20, 15}, {20, 5, 30, 15}}},
        {5, 25, 15, 10, 10, V{{0, 0, 10, 10}, {0, 10, 10, 20}}},
        {6, 25, 15, 10, 10, V{{15, 0, 25, 10}, {15, 10, 25, 20}}},
        {7, 25, 15, 10, 10, V{{0, 0, 10, 10}}},
        {8, 25, 15, 10, 10, V{{15, 0, 25, 10}}},
        {9, 25, 15, 10, 10, V{{7, 0, 17, 10}}},
        {10, 25, 15, 10, 10, V{{0, 5, 10, 15}}},
        {11, 25, 15, 10, 10, V{{15, 5, 25, 15}}},
        {12, 25, 15, 10, 10, V{{7, 5, 17, 15}}},
        {0, 0, 15, 10, 10, V{}},  // no client width: no tile
        {13, 25, 15, 10, 10, V{}},
        {0, 25, 15, 0, 10, V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " client " << c.cw << "x" << c.ch);
        EXPECT_EQ(SkinPlacements(c.layout, c.cw, c.ch, c.w, c.h), c.expected);
    }
    // Only 0 to 12 are layouts; a number on either side gives 2, a valid one 0.
    EXPECT_EQ(CheckSkinLayout(13), 2);
    EXPECT_EQ(CheckSkinLayout(-1), 2);
    EXPECT_EQ(CheckSkinLayout(5), 0);
}

TEST(ShapeRuns, KeyColourCutsPixelsAndTheLastColumnsCount)
{
    // 101 pixels wide: a padded row stride of 304 bytes. The key colour is at x 0 and x 50 of row 0.
    const int w = 101, h = 2, stride = (w * 3 + 3) & ~3;
    // Filling with 9 also sets the padding byte after the 303 pixel bytes of a row, which must not
    // turn into a pixel.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(stride) * h, 9);
    for (int x : {0, 50}) {
        // The key colour has equal first and last bytes, so this test does not depend on the
        // channel order.
        rgb[3 * x] = 255;
        rgb[3 * x + 1] = 0;
        rgb[3 * x + 2] = 255;
    }
    const std::vector<Rect> runs = ShapeRuns(rgb.data(), w, h, stride, {255, 0, 255});
    // Right and bottom edges are exclusive: the run from 51 to 101 includes the last pixel, x 100.
    // Row 1 has no key pixel and stays one run.
    EXPECT_EQ(runs, (std::vector<Rect>{{1, 0, 50, 1}, {51, 0, 101, 1}, {0, 1, 101, 2}}));
}

TEST(HoverBitmapButton, BitmapChoiceAndCaptionPlace)
{
    const bool onlyNormal[4] = {true, false, false, false};
    const bool all[4] = {true, true, true, true};
    // Disabled wins over pressed, and pressed over hover. When the state has no bitmap of its own
    // the normal one stands in, and the state is shown another way: pressed moves it, disabled
    // embosses it, hover changes nothing.
    const struct {
        const char* name;
        bool pressed, hover, disabled;
        const bool* have;
        int index;
        bool offset, embossed;
    } cases[] = {
        {"pressed, only normal: moved", true, false, false, onlyNormal, HBB_NORMAL, true, false},
        {"hover, only normal", false, true, false, onlyNormal, HBB_NORMAL, false, false},
        {"disabled, only normal: embossed", false, false, true, onlyNormal, HBB_NORMAL, false, true},
        {"pressed bitmap, no offset", true, true, false, all, HBB_PRESSED, false, false},
        {"hover bitmap", false, true, false, all, HBB_HOVER, false, false},
        {"disabled bitmap", true, true, true, all, HBB_DISABLED, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HoverBitmapChoice choice = ChooseHoverBitmap(c.pressed, c.hover, c.disabled, c.have);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.offset, c.offset);
        EXPECT_EQ(choice.embossed, c.embossed);
    }
    const Rect box{0, 0, 100, 30};
    // The caption is 40 x 10. Alignment 0 leaves 12 pixels at the left, 1 leaves 12 at the right
    // (100 - 12 - 40 = 48), and 2 centres it at (100 - 40) / 2 = 30.
    EXPECT_EQ(PlaceHoverCaption(box, 40, 10, 0).left, 12);
    EXPECT_EQ(PlaceHoverCaption(box, 40, 10, 1).left, 48);
    EXPECT_EQ(PlaceHoverCaption(box, 40, 10, 2).left, 30);
    EXPECT_EQ(PlaceHoverCaption(box, 40, 10, 2).top, 9);  // one pixel above centre
}

// The caption breaks at blanks where the next word would not fit, and at its own line breaks; a word wider
// than the button keeps a line of its own. Every character is 10 pixels wide here.
TEST(HoverBitmapButton, CaptionBreaksBetweenWords)
{
    const auto measure = [](std::string_view text) { return static_cast<int>(text.size()) * 10; };
    // A line exactly as wide as the button still fits: "Next page" measures 90 and breaks only at
    // 80. The blank at a break is dropped, "\r\n" counts as one break, and an empty caption still
    // yields one empty line.
    const struct {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Next", 100, {"Next"}},
        {"Next page", 90, {"Next page"}},
        {"Next page", 80, {"Next", "page"}},
        {"Go to the next page", 100, {"Go to the", "next page"}},
        {"Unbreakable word", 50, {"Unbreakable", "word"}},
        {"One\r\nTwo three", 200, {"One", "Two three"}},
        {"", 100, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapHoverCaption(c.text, c.width, measure), c.lines);
    }
}

TEST(BitmapSkinButton, DrawModeStateBitmapAndRadioGroup)
{
    // Modes out of range go to the nearest end of the range.
    EXPECT_EQ(ClampDrawMode(5), BSB_DRAW_TILE);
    EXPECT_EQ(ClampDrawMode(-1), BSB_DRAW_NATURAL);
    EXPECT_EQ(ClampDrawMode(1), BSB_DRAW_STRETCH);

    const bool normalOnly[5] = {true, false, true, false, false};  // disabled id 0 loads the normal one
    const bool all[5] = {true, true, true, true, true};
    EXPECT_EQ(ChooseSkinBitmap(true, false, false, false, normalOnly), BSB_DISABLED);
    // The second flag does not fall back to the normal bitmap when its own is absent, whereas
    // hover and focus do.
    EXPECT_EQ(ChooseSkinBitmap(false, true, false, false, normalOnly), BSB_NONE);
    EXPECT_EQ(ChooseSkinBitmap(false, false, true, true, normalOnly), BSB_NORMAL);
    // With both bitmaps present, hover goes before focus.
    EXPECT_EQ(ChooseSkinBitmap(false, false, true, true, all), BSB_HOVER);
    EXPECT_EQ(ChooseSkinBitmap(false, false, false, true, all), BSB_FOCUS);

    // Siblings: [A* B C] [D* E]: checking B unchecks A and C; checking D unchecks E.
    const std::vector<bool> starts{true, false, false, true, false};
    // A true entry starts a group that runs up to the next true one. Index 1 therefore belongs to
    // 0..2, and the result leaves out the index itself.
    EXPECT_EQ(OtherGroupMembers(starts, 1), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(OtherGroupMembers(starts, 3), (std::vector<std::size_t>{4}));
    // An index past the end belongs to no group.
    EXPECT_TRUE(OtherGroupMembers(starts, 9).empty());
}

}  // namespace
}  // namespace corv::controls
