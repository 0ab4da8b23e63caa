// A module as the vendors' download programs meet it, for the engines that hand the download to such a
// program (NB-IoT updater, Intel download tool, Sahara and Firehose loaders). The tests run stand-ins of our
// own in place of those programs (tools/vendor-standins); they reach the module over its pty with a small
// line protocol of our own and hand it images, which the module checks with its own CRC-32 and keeps.
//
// Requests, one line each (LF; a CR before it is ignored), answered with one line:
//   HELLO <program>             "READY" or "ERR <reason>" (a module that refuses the download)
//   PUT <size> <crc32> <name>   followed by <size> raw bytes; "OK" or "ERR checksum mismatch"
//   SET <key> <value>           "OK"; the module keeps the setting (active partition, patches, ...)
//   DONE                        "OK"; the download is complete
// A request the module does not know is answered "ERR unknown request".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modem-sim/modem_sim.h"

namespace corv::modemsim {

struct VendorModuleOptions {
    // Non-empty: HELLO is answered "ERR <refuse>".
    std::string refuse;
    // From this request on (counted from 1) the module answers nothing more, as a module that hangs; 0: never.
    int silentFrom = 0;
};

struct VendorImage {
    std::string program;  // the program that sent it, as its HELLO named it
    std::string name;
    std::vector<std::uint8_t> bytes;
};

class VendorModule {
public:
    // Takes over the simulator's byte stream.
    static std::shared_ptr<VendorModule> Install(ModemSim& sim, VendorModuleOptions options = {});
    explicit VendorModule(VendorModuleOptions options) : m_options(std::move(options)) {}

    std::vector<VendorImage> Images() const;
    std::map<std::string, std::string> Settings() const;
    // The programs that said HELLO, in order.
    std::vector<std::string> Programs() const;
    bool Finished() const;
    int BadChecksums() const;

private:
    void OnBytes(ModemSim& sim, std::string_view bytes);
    void OnLine(ModemSim& sim, const std::string& line);
    void Answer(ModemSim& sim, const std::string& text);

    VendorModuleOptions m_options;
    mutable std::mutex m_mutex;
    std::string m_line;
    // An image being received: its header, then its bytes.
    bool m_inImage = false;
    std::size_t m_imageSize = 0;
    std::uint32_t m_imageCrc = 0;
    VendorImage m_image;
    std::string m_program;
    int m_requests = 0;
    std::vector<VendorImage> m_images;
    std::map<std::string, std::string> m_settings;
    std::vector<std::string> m_programs;
    bool m_finished = false;
    int m_badChecksums = 0;
};

}  // namespace corv::modemsim
