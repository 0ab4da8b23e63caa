// The numeric field keeps its value when it is given one outside its range, and its steps stop at the ends.
#include "orvanta/controls/num_field.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(NumFieldModel, RefusesValuesOutsideItsRange)
{
    NumFieldModel f;
    f.SetRange(0, 5);
    ASSERT_TRUE(f.SetValue(3));
    const std::pair<double, bool> rows[] = {{9, false}, {-1, false}, {5.5, false}, {0, true}, {5, true}, {2.5, true}};
    for (const auto& [value, taken] : rows) {
        SCOPED_TRACE(value);
        const double before = f.Value();
        EXPECT_EQ(f.SetValue(value), taken);
        EXPECT_EQ(f.Value(), taken ? value : before);
    }
}

TEST(NumFieldModel, StepsStopAtTheEnds)
{
    NumFieldModel f;
    f.SetRange(-450, 200);
    f.SetDelta(655);
    f.SetValue(0);
    f.Step(+1);
    EXPECT_EQ(f.Value(), 200);
    f.Step(-1);
    EXPECT_EQ(f.Value(), -450);
    // A range given the wrong way round is still the range, and a value outside it is pulled in.
    f.SetRange(10, 2);
    EXPECT_EQ(f.Min(), 2);
    EXPECT_EQ(f.Max(), 10);
    EXPECT_EQ(f.Value(), 2);
}

}  // namespace
}  // namespace corv
