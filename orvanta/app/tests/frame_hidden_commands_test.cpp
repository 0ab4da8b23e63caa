// The main window's commands and answers that no menu, toolbar or key of the program issues: the skin commands
// and the colour of each skin, and the answer to an outlook bar's notices.
#include "orvanta/app/main_commands.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(SkinCommands, EachSetsItsIndexAndNoOtherCommandSetsOne)
{
    const std::pair<int, int> rows[] = {{32818, 0}, {32821, 1}, {32822, 2}, {32823, 3}, {32824, 4}, {32825, 5},
                                        {32819, -1}, {32820, -1}, {32826, -1}, {32807, -1}, {0, -1}};
    for (const auto& [command, index] : rows)
        EXPECT_EQ(SkinIndexOfCommand(command), index) << command;
}

TEST(SkinCommands, EachSkinHasItsBackgroundColour)
{
    struct Row {
        int index;
        controls::Rgb colour;
    };
    const Row rows[] = {{0, {214, 215, 206}}, {1, {227, 227, 227}}, {2, {236, 238, 228}}, {3, {223, 224, 216}},
                        {4, {227, 227, 227}}, {5, {216, 220, 224}}, {-1, {216, 220, 224}}, {99, {216, 220, 224}}};
    for (const Row& row : rows)
        EXPECT_EQ(GetSkinColor(row.index), row.colour) << row.index;
}

TEST(BarNotices, RenamesAndDragsAreLetThroughAndEveryNoticeWhileATaskRuns)
{
    for (int code = 0; code <= 6; ++code) {
        EXPECT_EQ(BarNotifyAnswer(false, code), code >= 2 && code <= 4 ? 1 : 0) << code;
        EXPECT_EQ(BarNotifyAnswer(true, code), 1) << code;
    }
}

}  // namespace
}  // namespace corv
