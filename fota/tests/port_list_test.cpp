/*
 * Checks how COM numbers are drawn from port names, and how the system's port list takes in ports
 * named by environment variables or by a ports.ini below XDG_CONFIG_HOME. The name tests are pure
 * and compare whole results. The GetComPorts tests run against the real machine, so they first
 * point the variables at prepared devices and files, then look only for their own numbers and for
 * ascending order.
 */
#include "common/port_list.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corv::fota {
namespace {

TEST(PortList, NumbersFromNames)
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<int> numbers;
    };
    // Results are sorted by value: as text, COM10 would come before COM3. A name without digits
    // still counts, as 0, and so sorts first.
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

// A port that exists only as a number pointed at a device (a simulated module on a pty) is offered like a
// present one: through the environment and through the user's port map.
TEST(PortList, OffersPortsThatTheMapOrTheEnvironmentPointAtADevice)
{
    namespace fs = std::filesystem;
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real path
    // afterwards.
    std::string dir = (fs::temp_directory_path() / "port-list-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    fs::create_directories(fs::path(dir) / "pellam");
    // The unnamed stream is closed at the end of this statement, so the map is on disk before
    // GetComPorts reads it.
    std::ofstream(fs::path(dir) / "pellam" / "ports.ini") << "[Ports]\nCOM203=/dev/null\nCOM204=/dev/no-such-node\n";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("CORV_PORT_COM201", "/dev/null", 1);

    std::vector<int> numbers;
    EXPECT_TRUE(GetComPorts(numbers));
    // Asks for single numbers because the machine may have ports of its own in the list.
    auto has = [&](int n) { return std::find(numbers.begin(), numbers.end(), n) != numbers.end(); };
    EXPECT_TRUE(has(201)) << "the environment's port";
    EXPECT_TRUE(has(203)) << "the map's port with its device present";
    EXPECT_FALSE(has(204)) << "a map entry whose device is absent";
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));

    ::unsetenv("CORV_PORT_COM201");
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
}

TEST(PortList, AtMost256Names)
{
    std::vector<std::string> names;
    // Names run from 300 down to 1, and the limit applies in that order before sorting: the first
    // 256 are 300 to 45, so 45 ends up in front and 300 at the back.
    for (int i = 300; i > 0; --i)
        names.push_back("COM" + std::to_string(i));
    auto numbers = ComNumbersFromNames(names);
    ASSERT_EQ(numbers.size(), 256u);
    EXPECT_EQ(numbers.front(), 45);
    EXPECT_EQ(numbers.back(), 300);
}

// A port the user mapped in ~/.config/pellam/ports.ini to a device node that exists is in the list; an
// entry whose node is gone is not.
TEST(PortList, MappedPortsAreListed)
{
    testing::TempDir config;
    int master = -1, slave = -1;
    char slaveName[64] = {};
    // The pty supplies a device node that really exists; both ends stay open until the list is
    // read, since the node goes away with its master.
    ASSERT_EQ(::openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    std::filesystem::create_directories(config.Path() / "pellam");
    std::ofstream(config.File("pellam/ports.ini")) << "[ports]\nCOM57=" << slaveName << "\nCOM58=/dev/no-such-tty\n";

    const char* before = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv; from here on the pointer only
    // tells whether the variable was set.
    const std::string saved = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    std::vector<int> numbers;
    EXPECT_TRUE(GetComPorts(numbers));
    // Put back before the checks, and unset rather than emptied if it was not there, so later
    // tests see the environment as it was.
    if (before)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ::close(slave);
    ::close(master);

    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 57), numbers.end());
    EXPECT_EQ(std::find(numbers.begin(), numbers.end(), 58), numbers.end());
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

}  // namespace
}  // namespace corv::fota
