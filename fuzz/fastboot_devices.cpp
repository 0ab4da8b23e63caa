// The fastboot program's output as the 9X15 flow reads it: any bytes are read without fault, every device
// found is a line of its own with a plain serial, and lines come out whole however the output is cut.
#include "fuzz/fuzz_support.h"
#include "kestrow/engines/qualcomm/fastboot_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput input(data, size);
    const std::size_t cut = input.Byte();
    const std::string_view output = input.Rest();
    const std::vector<corv::kestrow::FASTBOOT_DEVICE> devices = corv::kestrow::Parse_Fastboot_Devices(output);
    FUZZ_CHECK(corv::kestrow::Count_Fastboot_Devices(output) == static_cast<int>(devices.size()),
               "the count is the number of devices");
    for (const corv::kestrow::FASTBOOT_DEVICE& device : devices) {
        FUZZ_CHECK(!device.serial.empty(), "a device has a serial");
        FUZZ_CHECK(output.find(device.serial) != std::string_view::npos, "a device's serial is in the output");
        for (char c : device.serial)
            FUZZ_CHECK(c > ' ' && c != 0x7F, "a serial holds no blank or control byte");
        if (!device.place.empty())
            FUZZ_CHECK(output.find("usb:" + device.place) != std::string_view::npos, "a place is in the output");
        for (char c : device.place)
            FUZZ_CHECK(c > ' ' && c != 0x7F, "a place holds no blank or control byte");
    }
    // Fed in two pieces or whole, the same lines come out.
    corv::kestrow::CLineAssembler whole;
    std::vector<std::string> once = whole.Feed(output);
    if (std::string rest = whole.Flush(); !rest.empty())
        once.push_back(rest);
    corv::kestrow::CLineAssembler pieces;
    const std::size_t at = output.empty() ? 0 : cut % (output.size() + 1);
    std::vector<std::string> twice = pieces.Feed(output.substr(0, at));
    for (std::string& line : pieces.Feed(output.substr(at)))
        twice.push_back(std::move(line));
    if (std::string rest = pieces.Flush(); !rest.empty())
        twice.push_back(rest);
    FUZZ_CHECK(once == twice, "lines do not depend on where the output was cut");
    return 0;
}
