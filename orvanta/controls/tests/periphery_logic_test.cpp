// Masked edit, tabbed page control and flat combo box rules, without a display.
#include <gtest/gtest.h>

#include <string>

#include "orvanta/controls/flat_combo_logic.h"
#include "orvanta/controls/masked_edit_logic.h"
#include "orvanta/controls/page_tab_logic.h"

namespace corv::controls {
namespace {

struct TypingCase {
    const char* name;
    std::uint16_t mask;
    std::u32string text;
    // The caret is an index into the text, from 0 up to its length, where nothing is left to
    // overwrite.
    int caret;
    std::u32string typed;
    std::u32string wantText;
    int wantCaret;
};

TEST(MaskedEdit, TypingInTheFormatsOverwritesAndStepsOverSeparators)
{
    // In the first row 1999 fills positions 0 to 3, and the caret then steps over the separator at
    // 4 to 5. A caret placed on a separator beforehand is not moved on; the digit is refused. Only
    // the kind of character is checked, not the calendar, so 2024-01-37 is accepted.
    const TypingCase cases[] = {
        {"date year", kMaskDate, U"2024-01-31", 0, U"1999", U"1999-01-31", 5},
        {"date whole", kMaskDate, U"2024-01-31", 0, U"19990215", U"1999-02-15", 10},
        {"date on separator refused", kMaskDate, U"2024-01-31", 4, U"7", U"2024-01-31", 4},
        {"date beyond 9 refused", kMaskDate, U"2024-01-31", 10, U"7", U"2024-01-31", 10},
        {"date at 9 accepted", kMaskDate, U"2024-01-31", 9, U"7", U"2024-01-37", 10},
        {"time at 7 then refused at 8", kMaskTime, U"12:34:56", 7, U"98", U"12:34:59", 8},
        {"time crosses both separators", kMaskTime, U"12:34:56", 0, U"235959", U"23:59:59", 8},
        {"date-time at 10 accepted", kMaskDateTime, U"24-01-31-09", 10, U"5", U"24-01-31-05", 11},
        {"date-time beyond 10 refused", kMaskDateTime, U"24-01-31-09", 11, U"5", U"24-01-31-09", 11},
        {"letters refused in a format", kMaskDate, U"2024-01-31", 0, U"ab", U"2024-01-31", 0},
        {"blank refused in a format", kMaskTime, U"12:34:56", 0, U" ", U"12:34:56", 0},
    };
    for (const auto& c : cases) {
        MaskedEditState s{c.text, c.caret};
        // The characters go one by one into the same state, and a refused one does not stop the
        // rest. With 98 at position 7 of a time, 9 replaces the 6 and moves the caret to 8, where
        // the 8 finds no place.
        for (char32_t ch : c.typed)
            MaskedEditTypeChar(c.mask, s, ch);
        EXPECT_EQ(s.text, c.wantText) << c.name;
        EXPECT_EQ(s.caret, c.wantCaret) << c.name;
        EXPECT_EQ(s.text.size(), c.text.size()) << c.name << ": a format never changes the length";
    }
}

TEST(MaskedEdit, ClassMasksFilterWithoutOverwriting)
{
    struct Case {
        std::uint16_t mask;
        char32_t ch;
        // Default comes back with the state untouched, which leaves the insertion to the caller.
        // Mask 0 still passes control characters but no letter, while a format drops the
        // backspace, which the key handling covers.
        MaskedCharResult want;
    } cases[] = {
        {kMaskLetters, U'5', MaskedCharResult::Rejected}, {kMaskLetters, U'x', MaskedCharResult::Default},
        {kMaskDigits, U'x', MaskedCharResult::Rejected},  {kMaskDigits, U'7', MaskedCharResult::Default},
        {kMaskOthers, U'-', MaskedCharResult::Default},   {kMaskOthers, U'Q', MaskedCharResult::Rejected},
        {kMaskLetters, U'\b', MaskedCharResult::Default},  // control characters pass every class
        {0, U'\r', MaskedCharResult::Default},             {0, U'a', MaskedCharResult::Rejected},
        {kMaskDate, U'\b', MaskedCharResult::Dropped},     {kMaskDate, U'-', MaskedCharResult::Rejected},
    };
    for (const auto& c : cases) {
        // The same starting state serves every row, since none of these results may change the
        // text or the caret.
        MaskedEditState s{U"abc", 1};
        EXPECT_EQ(MaskedEditTypeChar(c.mask, s, c.ch), c.want) << c.mask << " " << static_cast<int>(c.ch);
        EXPECT_EQ(s, (MaskedEditState{U"abc", 1}));
    }
}

TEST(MaskedEdit, KeysInAFormatMoveTheCaretButNeverEditTheText)
{
    struct Case {
        const char* name;
        // In 12:34:56 the separators stand at 2 and 5. Backspace from 3 would land on 2, so it
        // goes on to 1; left from 6 skips 5 and ends at 4; right from 1 skips 2 and ends at 3.
        int caret;
        MaskedKey key;
        // With shift held, an arrow key counts as handled but does not move the caret.
        bool shift;
        bool handled;
        int wantCaret;
    } cases[] = {
        {"backspace steps left", 3, MaskedKey::Backspace, false, true, 1},  // over the separator at 2
        {"backspace at 0", 0, MaskedKey::Backspace, false, true, 0},
        {"backspace plain", 7, MaskedKey::Backspace, false, true, 6},
        {"delete does nothing", 3, MaskedKey::Delete, false, true, 3},
        {"left over separator", 6, MaskedKey::Left, false, true, 4},
        {"right over separator", 1, MaskedKey::Right, false, true, 3},
        {"right at the end", 8, MaskedKey::Right, false, true, 8},
        {"shift+left selects nothing", 6, MaskedKey::Left, true, true, 6},
        {"shift alone", 6, MaskedKey::Shift, true, true, 6},
        {"other keys to the edit", 6, MaskedKey::Other, false, false, 6},
    };
    for (const auto& c : cases) {
        MaskedEditState s{U"12:34:56", c.caret};
        // Handled is true even when nothing moves, as with delete, so that the key is not passed
        // on to an edit that would remove a character and shorten the format.
        EXPECT_EQ(MaskedEditKey(kMaskTime, s, c.key, c.shift), c.handled) << c.name;
        EXPECT_EQ(s.caret, c.wantCaret) << c.name;
        EXPECT_EQ(s.text, U"12:34:56") << c.name;
    }
    // A class mask has no fixed positions to protect, so delete and backspace are left to the
    // edit.
    MaskedEditState plain{U"abc", 1};
    EXPECT_FALSE(MaskedEditKey(kMaskLetters, plain, MaskedKey::Delete, false));
    EXPECT_FALSE(MaskedEditKey(kMaskLetters, plain, MaskedKey::Backspace, false));
}

TEST(PageTabs, AtMostSixteenPagesAndCurrentPageRules)
{
    PageTabModel model;
    EXPECT_EQ(model.SetCurrentPage(0), -1);  // no pages yet
    for (int i = 0; i < PageTabModel::kMaxPages; ++i)
        ASSERT_TRUE(model.AddPage());
    EXPECT_FALSE(model.AddPage());
    EXPECT_EQ(model.PageCount(), 16);

    EXPECT_EQ(model.SetCurrentPage(0), 0);  // the current one: unchanged, returns it
    // A successful call returns the page that was current before it, so moving from 0 to 5 gives
    // 0. An index out of range gives -1 and leaves the current page alone, which is why the last
    // call still returns 5.
    EXPECT_EQ(model.SetCurrentPage(5), 0);
    EXPECT_EQ(model.Current(), 5);
    EXPECT_EQ(model.SetCurrentPage(-1), -1);
    EXPECT_EQ(model.SetCurrentPage(16), -1);
    EXPECT_EQ(model.Current(), 5);
    EXPECT_EQ(model.SetCurrentPage(15), 5);
}

TEST(PageTabs, TabsAndPagePlacement)
{
    // A tab is 16 wider than the width passed in and 8 taller than the height: 30 becomes 2 to 48,
    // 50 becomes 48 to 114, and 14 becomes 2 to 24.
    const auto tabs = LayoutTabs({30, 50}, 14);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0], (Rect{2, 2, 48, 24}));
    EXPECT_EQ(tabs[1], (Rect{48, 2, 114, 24}));
    struct Hit {
        // Left and top belong to a tab, right and bottom do not. The shared edge at 48 therefore
        // hits tab 1 alone, and x = 114 or y = 24 hits nothing.
        int x, y, want;
    } hits[] = {{2, 2, 0}, {47, 23, 0}, {48, 10, 1}, {113, 10, 1}, {114, 10, -1}, {10, 24, -1}, {1, 10, -1}};
    for (const auto& h : hits)
        EXPECT_EQ(TabFromPoint(tabs, h.x, h.y), h.want) << h.x << "," << h.y;
    // From tab 0 one pixel down; as wide as the client less tab 0's left and 2, as tall as the rest less 2.
    EXPECT_EQ(PageRect(Rect{0, 0, 300, 200}, tabs[0]), (Rect{2, 25, 298, 198}));
}

TEST(FlatCombo, HoverPollRaisesSinksAndFlattens)
{
    struct Step {
        const char* name;
        FlatComboState before;
        bool inside;
        bool stop;
        // Empty means that the look has not changed and nothing is to be redrawn, so a poll that
        // repeats does not paint again.
        std::optional<FlatLook> draw;
        bool raisedAfter;
    } steps[] = {
        {"pointer arrives", {false, false, false}, true, false, FlatLook::Raised, true},
        {"pointer stays", {false, true, false}, true, false, std::nullopt, true},
        {"pointer leaves", {false, true, false}, false, true, FlatLook::Normal, false},
        {"focused stays raised", {false, true, true}, false, false, std::nullopt, true},
        {"focus raises outside", {false, false, true}, false, false, FlatLook::Raised, true},
        {"press sinks once", {true, true, false}, true, true, FlatLook::Pressed, false},
        {"held press draws nothing more", {true, false, false}, true, true, std::nullopt, false},
        {"idle outside", {false, false, false}, false, true, std::nullopt, false},
    };
    for (const auto& s : steps) {
        FlatComboState state = s.before;
        // The raised flag also remembers that a press has been drawn. The first poll with the
        // button down finds it set, draws Pressed and clears it; the next finds it clear and draws
        // nothing. Focus keeps the timer running even with the pointer outside.
        const FlatTimerStep got = FlatComboTimerStep(state, s.inside);
        EXPECT_EQ(got.stopTimer, s.stop) << s.name;
        EXPECT_EQ(got.draw, s.draw) << s.name;
        EXPECT_EQ(state.raised, s.raisedAfter) << s.name;
    }
}

TEST(FlatCombo, FrameStrokesPerLook)
{
    const FlatFrameColours c{{236, 233, 216}, {160, 160, 160}, {255, 255, 255}};
    const Rect client{0, 0, 120, 24};
    // The strokes are compared by position because later ones paint over earlier ones. With a
    // button width of 16 the button's frame starts at 120 - 2 - 16 = 102 and ends at 118.
    const auto raised = FlatComboFrame(client, 16, FlatLook::Raised, true, c);
    ASSERT_EQ(raised.size(), 5u);
    EXPECT_EQ(raised[0], (FrameStroke{client, c.shadow, c.hilite}));
    EXPECT_EQ(raised[1], (FrameStroke{{1, 1, 119, 23}, c.face, c.face}));
    EXPECT_EQ(raised[2], (FrameStroke{{102, 2, 118, 22}, c.face, c.face}));
    EXPECT_EQ(raised[3], (FrameStroke{{103, 3, 117, 21}, c.face, c.face}));
    EXPECT_EQ(raised[4], (FrameStroke{{103, 2, 117, 22}, c.hilite, c.shadow}));

    const auto pressed = FlatComboFrame(client, 16, FlatLook::Pressed, true, c);
    // The pressed frame is the raised one moved by one pixel right and down, with its two colours
    // swapped.
    EXPECT_EQ(pressed.back(), (FrameStroke{{104, 3, 118, 23}, c.shadow, c.hilite}));

    const auto normal = FlatComboFrame(client, 16, FlatLook::Normal, true, c);
    // Four strokes are common to the looks. Raised and Pressed add one for the button edge, Normal
    // adds two.
    ASSERT_EQ(normal.size(), 6u);
    EXPECT_EQ(normal[0], (FrameStroke{client, c.face, c.face}));
    EXPECT_EQ(normal[5], (FrameStroke{{102, 2, 117, 22}, c.hilite, c.hilite}));

    // Disabled: only the plain border, the inner one in the highlight colour, never a button look.
    const auto disabled = FlatComboFrame(client, 16, FlatLook::Raised, false, c);
    ASSERT_EQ(disabled.size(), 4u);
    EXPECT_EQ(disabled[1], (FrameStroke{{1, 1, 119, 23}, c.hilite, c.hilite}));
    // With the last argument false the two button strokes of Normal are left out, and the four
    // common ones remain.
    EXPECT_EQ(FlatComboFrame(client, 16, FlatLook::Normal, true, c, false).size(), 4u);
}

}  // namespace
}  // namespace corv::controls
