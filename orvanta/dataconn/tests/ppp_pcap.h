// Frames as the port carries them, written to a pcap for tshark's HDLC-framed PPP dissector (DLT_USER0).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace corv::test {

inline void WriteHdlcPcap(const std::string& path, const std::vector<std::vector<std::uint8_t>>& frames)
{
    std::ofstream out(path, std::ios::binary);
    auto le32 = [&](std::uint32_t v) {
        char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(b, 4);
    };
    le32(0xa1b2c3d4);
    le32(2 | 4u << 16);  // version 2.4
    le32(0);             // time zone
    le32(0);             // accuracy
    le32(65535);         // snapshot length
    le32(147);           // DLT_USER0
    for (std::size_t i = 0; i < frames.size(); ++i) {
        le32(std::uint32_t(i + 1));
        le32(0);
        le32(std::uint32_t(frames[i].size()));
        le32(std::uint32_t(frames[i].size()));
        out.write(reinterpret_cast<const char*>(frames[i].data()), std::streamsize(frames[i].size()));
    }
}

// tshark's options for that pcap: DLT_USER0 as raw HDLC-framed PPP with a 16-bit FCS.
inline std::vector<std::string> HdlcPcapTsharkOptions()
{
    return {"-o", "uat:user_dlts:\"User 0 (DLT=147)\",\"ppp_raw_hdlc\",\"0\",\"\",\"0\",\"\"", "-o",
            "ppp.fcs_type:16-Bit"};
}

}  // namespace corv::test
