// The chipset family of a firmware file, taken from the file's extension; it picks the engine, the loader
// and the options of a download page. The download messages themselves are the engines' (engine_sink.h).
#pragma once

#include <cstdint>
#include <string>

#include "kestrow/engines/common/engine_sink.h"

namespace corv::kestrow {

enum FW_PLATFORM : std::int32_t {
    FW_PLATFORM_NONE = -1,
    FW_PLATFORM_MTK = 1,
    FW_PLATFORM_QUALCOMM = 2,
    FW_PLATFORM_RDA = 3,
    // 4 is reserved: no extension yields it.
    FW_PLATFORM_INTEL = 5,
    FW_PLATFORM_NBIOT = 6,
};

// The pages' own messages beside the engines' ones.
inline constexpr unsigned WM_UPDATE_CONFIG_TITLE = 3034;
inline constexpr unsigned WM_TOGGLE_EMERG_DLOAD = 3035;
inline constexpr unsigned WM_TOGGLE_OPTION = 3036;
inline constexpr unsigned WM_TOGGLE_DEBUG_LOG = 3037;
inline constexpr unsigned WM_TOGGLE_PORT_DLOAD = 3038;

// Result colours of a status box, as COLORREF values (0x00BBGGRR).
inline constexpr std::uint32_t kColorNone = 0x00000000;
inline constexpr std::uint32_t kColorFail = 0x000000FF;  // red
inline constexpr std::uint32_t kColorPass = 0x00D90000;  // blue

// The family of a file by the text after its last '.', without regard to case. False (and `platform`
// unchanged) when the name has no '.' or the extension is not known. The ten-channel page does not take
// "ubi" (withUbi false).
bool GetPlatformFromFileExt(const std::string& fileName, FW_PLATFORM* platform, bool withUbi = true);

}  // namespace corv::kestrow
