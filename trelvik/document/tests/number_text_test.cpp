// Dimension texts are read and results written the same way whatever the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "trelvik/document/number_text.h"

namespace trelvik {
namespace {

void Check()
{
    EXPECT_DOUBLE_EQ(ParseNumber("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(ParseNumber("  0.035mm"), 0.035);  // leading blanks, trailing unit as atof
    EXPECT_DOUBLE_EQ(ParseNumber("-1e-3"), -0.001);
    EXPECT_EQ(ParseNumber("abc"), 0.0);
    EXPECT_EQ(ParseNumber(""), 0.0);
    EXPECT_DOUBLE_EQ(ParseNumber("4,2"), 4.0);  // a comma ends the number
    EXPECT_EQ(FormatResult(50.0), "50.00");
    EXPECT_EQ(FormatResult(49.996), "50.00");
    EXPECT_EQ(FormatResult(3335.6409), "3335.64");
    EXPECT_EQ(FormatResult(0.125), "0.12");  // binary 0.125 is exact: round half to even, as printf
}

TEST(NumberText, ReadsAndWritesWithAPoint) { Check(); }

TEST(NumberText, IgnoresACommaLocale)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    const char* set = nullptr;
    for (const char* n : names)
        if ((set = std::setlocale(LC_ALL, n)) != nullptr) break;
    if (!set) GTEST_SKIP() << "no locale with a decimal comma is installed";
    Check();
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace trelvik
