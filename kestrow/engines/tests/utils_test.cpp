/*
 * Checks the helpers the engines share for COM ports, text, files and USB ids, with limits and
 * malformed input beside the plain cases. Each test stands alone. The port test reaches its
 * devices through CORV_PORT_COM variables that point a COM number at a device node, and the file
 * test works in a fresh folder under /tmp that it removes at the end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/tests/pty_fixture.h"

namespace corv::kestrow::utils_test {
namespace {

namespace fs = std::filesystem;

// The list is sorted and freed of duplicates before it is cut: capacity 3 gives 3, 7, 12 and not
// the first three found, 12, 3, 40. The return value counts the entries written, and the -1 in the
// fourth slot shows that nothing was stored past the limit.
TEST(PortList, NeverWritesPastTheCallersCapacity)
{
    const int found[] = {12, 3, 40, 3, 7, 25};
    int numbers[8];
    std::fill(std::begin(numbers), std::end(numbers), -1);
    EXPECT_EQ(Fill_Com_Port_List(found, 6, numbers, 3), 3);
    EXPECT_EQ(std::vector<int>(numbers, numbers + 4), (std::vector<int>{3, 7, 12, -1}));
    EXPECT_EQ(Fill_Com_Port_List(found, 6, numbers, 8), 5);
    EXPECT_EQ(std::vector<int>(numbers, numbers + 5), (std::vector<int>{3, 7, 12, 25, 40}));
    EXPECT_EQ(Fill_Com_Port_List(found, 0, numbers, 8), 0);
}

TEST(PortList, PresentPortByItsWholeNumber)
{
    testing::PtyPort pty(240);
    ASSERT_FALSE(pty.path.empty());
    EXPECT_TRUE(Is_Com_Port_Exist(240));
    // 2400 begins with 240, so a match on part of the number would wrongly find it.
    EXPECT_FALSE(Is_Com_Port_Exist(2400));
    ::setenv("CORV_PORT_COM241", "/dev/pts/no-such-node", 1);
    // Naming a node for the number is not enough; the node must exist.
    EXPECT_FALSE(Is_Com_Port_Exist(241));
    ::unsetenv("CORV_PORT_COM241");

    SIMPLE_COM simple;
    simple.comPort = 240;
    simple.baudRate = 921600;
    simple.flowMode = 2;
    ASSERT_TRUE(Open_Com_Simple(&simple)) << simple.errorText;
    // Opening a port that is already open counts as success.
    EXPECT_TRUE(Open_Com_Simple(&simple));
    EXPECT_EQ(simple.hComm->Current()->flow, FlowControl::Software);
    Close_Com_Simple(&simple);
    EXPECT_FALSE(simple.opened);
    simple.comPort = 2400;
    EXPECT_FALSE(Open_Com_Simple(&simple));
    // With no variable set, COM numbers start at 1 and ttyS numbers at 0, so 2400 becomes
    // ttyS2399.
    EXPECT_EQ(simple.errorText,
              "FAIL, Open com port 2400 failed! COM2400 (/dev/ttyS2399): " + std::string(std::strerror(ENOENT)));
}

TEST(SplitString, SkipsEmptyItemsAndStopsAtCapacity)
{
    std::string items[3];
    EXPECT_EQ(Split_String(",a,,b;c;", ",;", items, 3), 3);
    EXPECT_EQ(items[0], "a");
    EXPECT_EQ(items[2], "c");
    EXPECT_EQ(Split_String("1 2 3 4 5", " ", items, 3), 3);
    EXPECT_EQ(items[2], "3");
    EXPECT_EQ(Split_String(";;", ";", items, 3), 0);
}

TEST(TextConversion, RoundTripAndMalformedBytes)
{
    std::u16string wide;
    std::string text = "Gerät 9x07 \xF0\x9F\x93\xB6";  // a character outside the basic plane too
    // The result counts UTF-16 units: 11 for the text up to the last blank, with ä as one, and a
    // surrogate pair for the final character, 13 in all.
    ASSERT_EQ(MultiByteToWideStr(text, &wide), 13);
    std::string back;
    ASSERT_TRUE(WideToMultiByteStr(wide, &back));
    EXPECT_EQ(back, text);
    // A sequence cut short, an overlong zero, an encoded surrogate and a byte that UTF-8 never
    // uses. Each gives -1 and leaves the output as it was.
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "a\xFF"}) {
        SCOPED_TRACE(bad);
        wide = u"kept";
        EXPECT_EQ(MultiByteToWideStr(bad, &wide), -1);
        EXPECT_EQ(wide, u"kept");
    }
    // A high surrogate without its partner has no UTF-8 form.
    EXPECT_FALSE(WideToMultiByteStr(std::u16string(1, char16_t(0xD800)), &back));
}

TEST(Files, FolderSizeAndGuardedDelete)
{
    std::string folder;
    EXPECT_TRUE(Get_File_Directory("/opt/kestrow/QCMM/CH1/fastboot", &folder));
    EXPECT_EQ(folder, "/opt/kestrow/QCMM/CH1");
    EXPECT_FALSE(Get_File_Directory("fastboot", &folder));

    char pattern[] = "/tmp/kestrow-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    fs::path root = pattern;
    fs::path work = root / "dl_src" / "temp_download";
    fs::path outside = root / "keep";
    fs::create_directories(work / "sub");
    fs::create_directories(outside);
    std::ofstream(work / "sub" / "a.bin") << "12345";
    std::ofstream(outside / "precious") << "x";
    fs::create_directory_symlink(outside, work / "link");

    std::uint64_t size = 0;
    EXPECT_TRUE(Get_File_Size((work / "sub" / "a.bin").string(), &size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(Get_File_Size((work / "none").string(), &size));

    for (const char* refused : {"", "relative/path", "/"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(Delete_Directory(refused));
    }
    // A link to a folder is refused as the target itself. This has to run before the next call,
    // which removes the link along with the rest of the contents.
    EXPECT_FALSE(Delete_Directory(work / "link"));
    EXPECT_TRUE(Delete_Directory(work));
    // The folder is emptied but stays in place.
    EXPECT_TRUE(fs::exists(work));
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_TRUE(fs::exists(outside / "precious"));  // the link went, not what it pointed to
    fs::remove_all(root);
}

}  // namespace
}  // namespace corv::kestrow::utils_test

namespace corv::kestrow::utils_test {
namespace {

TEST(UsbDeviceId, ParsesVendorProductAndInterface)
{
    struct Case {
        const char* text;
        bool ok;
        const char* vendor;
        const char* product;
        int interface;
    };
    // Ids come back in lower case whatever the input's case, and the interface is -1 when no MI
    // part is given. Short numbers, non-hex digits, swapped parts and trailing text make the whole
    // id fail.
    const Case cases[] = {
        {"VID_05C6&PID_9025", true, "05c6", "9025", -1},
        {"vid_058b&pid_0041&mi_02", true, "058b", "0041", 2},
        {"VID_05C6", false, "", "", -1},
        {"VID_05C6&PID_90", false, "", "", -1},
        {"VID_05C6&PID_9025&MI_0G", false, "", "", -1},
        {"PID_9025&VID_05C6", false, "", "", -1},
        {"VID_05C6&PID_9025&MI_00&X", false, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UsbDeviceId id;
        ASSERT_EQ(Parse_Usb_Dev_Id(c.text, &id), c.ok);
        if (c.ok) {
            EXPECT_EQ(id.vendorId, c.vendor);
            EXPECT_EQ(id.productId, c.product);
            EXPECT_EQ(id.interfaceNumber, c.interface);
        }
    }
}

}  // namespace
}  // namespace corv::kestrow::utils_test
