// Numbers read from what a user typed or a peer sent: a whole number or nothing, never an exception.
#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace corv {
namespace {

TEST(ParseWholeNumber, GivesTheNumberOrNothing)
{
    const struct {
        const char* text;
        std::optional<long> value;
    } rows[] = {
        {"6004", 6004},     {" 42\r\n", 42},   {"-1", -1},          {"0", 0},
        {"", std::nullopt}, {"  ", std::nullopt}, {"abc", std::nullopt}, {"12a", std::nullopt},
        {"1 2", std::nullopt}, {"+5", std::nullopt}, {"0x10", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ParseWholeNumber(row.text), row.value) << '"' << row.text << '"';
    EXPECT_EQ(ParseWholeNumber(std::to_string(LONG_MAX)), LONG_MAX);
    EXPECT_EQ(ParseWholeNumber(std::string("7\0", 2)), std::nullopt);
}

}  // namespace
}  // namespace corv
