#include "common/port_list.h"

#include <gtest/gtest.h>

namespace corv::fota {
namespace {

TEST(PortList, NumbersFromNames)
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"numeric order, not text order", {"COM10", "COM3", "COM1"}, {1, 3, 10}},
        {"display names", {"COM7 (/dev/ttyUSB2)", "COM2 (/dev/ttyS1)"}, {2, 7}},
        {"a name without COM is left out", {"COM4", "/dev/ttyACM0", "COM2"}, {2, 4}},
        {"COM without digits is 0", {"COM", "COM5"}, {0, 5}},
        {"the number after the first COM", {"xCOM12COM3"}, {12}},
        {"nothing registered", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComNumbersFromNames(c.names), c.numbers);
    }
}

TEST(PortList, AtMost256Names)
{
    std::vector<std::string> names;
    for (int i = 300; i > 0; --i)
        names.push_back("COM" + std::to_string(i));
    auto numbers = ComNumbersFromNames(names);
    ASSERT_EQ(numbers.size(), 256u);
    EXPECT_EQ(numbers.front(), 45);
    EXPECT_EQ(numbers.back(), 300);
}

}  // namespace
}  // namespace corv::fota
