/*
 * Finds the chipset family of a file by looking up the lower-cased text after its last '.' in a
 * fixed table of extensions.
 */
#include "kestrow/frontend/fw_platform.h"

#include <cctype>

namespace corv::kestrow {

bool GetPlatformFromFileExt(const std::string& fileName, FW_PLATFORM* platform, bool withUbi)
{
    // Only the last '.' counts: "pack.v2.MBN" gives "mbn", and a name that ends in '.' gives an
    // empty extension, which matches no row.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = fileName.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Row {
        const char* ext;
        FW_PLATFORM platform;
    };
    static const Row kTable[] = {
        {"txt", FW_PLATFORM_MTK},      {"cfg", FW_PLATFORM_MTK},      {"mbn", FW_PLATFORM_QUALCOMM},
        {"hex", FW_PLATFORM_QUALCOMM}, {"yaffs2", FW_PLATFORM_QUALCOMM}, {"img", FW_PLATFORM_QUALCOMM},
        {"lod", FW_PLATFORM_RDA},      {"fls", FW_PLATFORM_INTEL},    {"ubi", FW_PLATFORM_QUALCOMM},
        {"fwpkg", FW_PLATFORM_NBIOT},
    };
    for (const Row& row : kTable) {
        if (!withUbi && ext == "ubi")
            continue;
        if (ext == row.ext) {
            *platform = row.platform;
            return true;
        }
    }
    return false;
}

}  // namespace corv::kestrow
