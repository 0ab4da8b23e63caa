// The enlargement of the forms on maximize: the factors the frame's sizes give, the rule each kind of
// control follows, and the pixel a maximize and restore can cost through the truncation.
#include <gtest/gtest.h>

#include "trelvik/views/form_scaling.h"

namespace trelvik {
namespace {

TEST(FormScaling, FactorsFollowTheFramesSizes)
{
    // Restored 500 by 400, maximized 1000 by 700: the smaller ratio enlarges, the larger one restores.
    FormScaler scaler;
    EXPECT_EQ(scaler.Restored(500, 400), 0);
    EXPECT_EQ(scaler.Maximized(1000, 700), 17500);
    EXPECT_TRUE(scaler.Scaled());
    EXPECT_EQ(scaler.Maximized(1000, 700), 0) << "a second maximized size while enlarged scales nothing";
    EXPECT_EQ(scaler.Restored(500, 400), 5714);
    EXPECT_FALSE(scaler.Scaled());
    EXPECT_EQ(scaler.Restored(500, 400), 0) << "a restored size while not enlarged scales nothing";

    // Minimized (0 by 0) while enlarged brings the forms back by the sizes known before.
    EXPECT_EQ(scaler.Maximized(1000, 700), 17500);
    EXPECT_EQ(scaler.Restored(0, 0), 5714);
    EXPECT_EQ(scaler.Maximized(1000, 700), 17500) << "the restored size survives the minimize";
}

TEST(FormScaling, NothingScalesWithoutARestoredSizeOrGrowth)
{
    struct Row {
        const char* what;
        int restoredCx, restoredCy, maxCx, maxCy;
    } rows[] = {
        {"no restored size known", 0, 0, 1000, 700},
        {"no restored height known", 500, 0, 1000, 700},
        {"maximized no larger in one direction", 500, 400, 1000, 400},
        {"maximized smaller", 500, 400, 400, 300},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FormScaler scaler;
        scaler.Restored(r.restoredCx, r.restoredCy);
        EXPECT_EQ(scaler.Maximized(r.maxCx, r.maxCy), 0);
        EXPECT_FALSE(scaler.Scaled());
        EXPECT_EQ(scaler.Restored(r.restoredCx, r.restoredCy), 0);
    }
}

TEST(FormScaling, EachKindOfControlKeepsWhatItsRuleKeeps)
{
    struct Row {
        const char* what;
        int id;
        bool hasId, editOrButton;
        ScaleRule rule;
        ControlRect before, after;  // at factor 17500
    } rows[] = {
        {"edit: height kept", 1022, true, true, ScaleRule::KeepHeight, {100, 40, 64, 20}, {175, 70, 112, 20}},
        {"button without an id is still a button", -1, false, true, ScaleRule::KeepHeight, {10, 10, 30, 25},
         {17, 17, 52, 25}},
        {"text without an id: only moved", -1, false, false, ScaleRule::MoveOnly, {100, 40, 64, 20},
         {175, 70, 64, 20}},
        {"side icon: only moved", IDC_SIDE_ICON, true, false, ScaleRule::MoveOnly, {7, 301, 32, 32},
         {12, 526, 32, 32}},
        {"picture: all four scaled", 1072, true, false, ScaleRule::Whole, {6, 6, 325, 200}, {10, 10, 568, 350}},
        {"text with an id: all four scaled", 1108, true, false, ScaleRule::Whole, {3, 5, 7, 9}, {5, 8, 12, 15}},
        {"corner icon: right edge follows, size kept", IDC_CORNER_ICON, true, false, ScaleRule::RightEdge,
         {400, 300, 32, 32}, {724, 525, 32, 32}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(RuleOfControl(r.id, r.hasId, r.editOrButton), r.rule);
        EXPECT_EQ(ScaleControl(r.before, r.rule, 17500), r.after);
    }
}

TEST(FormScaling, MaximizeAndRestoreCanShiftAControlByAPixel)
{
    // The edit at x 100, width 64: 175 and 112 maximized, 99 and 63 back again.
    const ControlRect edit{100, 40, 64, 20};
    const ControlRect big = ScaleControl(edit, ScaleRule::KeepHeight, 17500);
    EXPECT_EQ(big, (ControlRect{175, 70, 112, 20}));
    EXPECT_EQ(ScaleControl(big, ScaleRule::KeepHeight, 5714), (ControlRect{99, 39, 63, 20}));
}

}  // namespace
}  // namespace trelvik
