// USB channels of a recorded module (runs under umockdev-wrapper): the channel of a present instance is
// the lowest COM number among its ports.
#include "kestrow/engines/common/port_utils.h"

#include "platform/tests/umockdev_record.h"
#include <gtest/gtest.h>
#include <umockdev.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace corv::kestrow::usb_channel_test {
namespace {

namespace fs = std::filesystem;

TEST(UsbChannels, PresentInstancesWithTheirLowestPortNumber)
{
    // The process id keeps runs that overlap from sharing one settings folder.
    fs::path config = fs::temp_directory_path() / ("kestrow-usbch-" + std::to_string(::getpid()));
    fs::remove_all(config);
    fs::create_directories(config / "kestrow");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Two of the module's four ports have fixed numbers, and the first interface has the higher
    // one. Taking the first port's number would give 10, and looking only at the stored ones would
    // give 5; the lowest of 10, 5, 2 and 3 is 2.
    std::ofstream(config / "kestrow" / "ports.ini") << "[ports]\nCOM10=usb:1-2:1.0-port0\nCOM5=usb:1-2:1.1-port0\n";

    UMockdevTestbed* testbed = umockdev_testbed_new();
    std::string why;
    ASSERT_TRUE(corv::test::AddUmockdevRecord(
        testbed, corv::test::ReadUmockdevRecord(std::string(CORV_TEST_DATA_DIR) + "/module_four_ports.umockdev"), why))
        << why;

    std::vector<UsbChannel> channels;
    ASSERT_TRUE(Get_Usb_Create_File_Numbers("VID_2C7C&PID_0125", &channels));
    ASSERT_EQ(channels.size(), 1u) << "four interfaces, one instance";
    EXPECT_EQ(channels[0].instance, "1-2");
    EXPECT_EQ(channels[0].number, 2) << "the two ports new to the map take COM2 and COM3 (ttyS0 is COM1)";

    // The vector still holds the entry of the previous call, so the empty result also shows that
    // old entries are cleared.
    EXPECT_TRUE(Get_Usb_Create_File_Numbers("VID_058B&PID_0041", &channels)) << "none present is no failure";
    EXPECT_TRUE(channels.empty());
    // Text that is not a vendor and product pair fails, unlike a well-formed id with no device
    // present.
    EXPECT_FALSE(Get_Usb_Create_File_Numbers("USB\\058B", &channels));

    g_object_unref(testbed);
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(config);
}

}  // namespace
}  // namespace corv::kestrow::usb_channel_test
