// What Kestrow's own MediaTek binding reads: the module's answers on the serial line and the scatter files
// the user picks. Any received bytes are searched for frames without fault, each call takes bytes away or
// waits for more, and a frame found carries at most 1 MiB; its fields read without running past its end.
// Any scatter text loads or is refused; a loaded one names images only inside its own folder, and its
// version is 0 only without images or when the file declares 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrow/engines/mediatek/binding/own_wire.h"

using namespace corv::kestrow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> rx(data, data + size);
    for (;;) {
        const std::size_t before = rx.size();
        std::uint8_t type = 0;
        std::vector<std::uint8_t> payload;
        const int rc = mtkwire::TakeFrame(&rx, &type, &payload);
        if (rc == 0 && type == 0)
            break;
        if (rx.size() >= before)
            std::abort();  // a frame taken, or a broken one dropped, must use bytes up
        if (payload.size() > (1u << 20))
            std::abort();
        mtkwire::Reader reader(payload);
        while (!reader.Broken())
            reader.Text();
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    int version = -1;
    std::vector<MtkRomInfo> roms;
    if (mtkwire::ParseScatterText(text, "/fw/", &version, &roms) == 0) {
        // No image gives version 0; images give the declared version, which a file may declare as 0 (the
        // engine then refuses it, showing that 0).
        if (roms.empty() && version != 0)
            std::abort();
        if (!roms.empty() && version == 0 && text.find("setting_version:") == std::string::npos)
            std::abort();
        for (const MtkRomInfo& rom : roms) {
            const std::string name = rom.path.substr(4);
            if (rom.path.rfind("/fw/", 0) != 0 || name.empty() || name.find_first_of("/\\") != std::string::npos ||
                name == "." || name == "..")
                std::abort();
        }
    }
    return 0;
}
