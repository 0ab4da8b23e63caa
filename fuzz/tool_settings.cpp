// The "Config.ini" of the serial downloader and of the test server, as a user may have edited it: any file
// loads to settings inside their tables, and settings saved and loaded again are the settings saved.
#include "fuzz/fuzz_support.h"
#include "dravon/server_settings.h"
#include "fota/pellam_config.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& ConfigPath()
{
    // In memory where the system has a place for it: every run writes the file some twenty times.
    std::error_code ec;
    static const std::filesystem::path folder =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
    static const std::filesystem::path path = folder / ("corv_fuzz_config_" + std::to_string(::getpid()) + ".ini");
    return path;
}

// A path that the reader gives back as it was written: no blanks or matching quotes around it.
bool PlainText(const std::string& s)
{
    if (s.empty())
        return true;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(s.front()) || blank(s.back()))
        return false;
    return !(s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path& path = ConfigPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const corv::CIniFile ini(path.string());

    const corv::fota::PellamSettings pellam = corv::fota::LoadSettings(ini);
    FUZZ_CHECK(pellam.baudIndex >= 0 && pellam.baudIndex < int(corv::fota::kBaudRates.size()), "baud index in table");
    FUZZ_CHECK(pellam.blockSizeIndex >= 0 && pellam.blockSizeIndex < int(corv::fota::kBlockSizes.size()),
               "block size index in table");
    FUZZ_CHECK(pellam.binFilePath.size() <= corv::CIniFile::kMaxStringLength, "path within its buffer");
    const corv::dravon::OptionSettings server = corv::dravon::LoadSettings(ini);
    const corv::dravon::ViewSettings view = corv::dravon::LoadViewSettings(ini);

    if (corv::fota::SaveSettings(ini, pellam)) {
        const corv::fota::PellamSettings again = corv::fota::LoadSettings(ini);
        FUZZ_CHECK(again.baudIndex == pellam.baudIndex && again.blockSizeIndex == pellam.blockSizeIndex &&
                       again.showDebug == pellam.showDebug && again.runNewSw == pellam.runNewSw,
                   "downloader settings saved read back");
        if (PlainText(pellam.binFilePath))
            FUZZ_CHECK(again.binFilePath == pellam.binFilePath, "the firmware path saved reads back");
    }
    FUZZ_CHECK(corv::dravon::SaveSettings(ini, server).ok(), "server settings saved");
    FUZZ_CHECK(corv::dravon::SaveViewSettings(ini, view).ok(), "view settings saved");
    const corv::dravon::OptionSettings serverAgain = corv::dravon::LoadSettings(ini);
    const corv::dravon::ViewSettings viewAgain = corv::dravon::LoadViewSettings(ini);
    FUZZ_CHECK(serverAgain.ip == server.ip && serverAgain.tcpEnable == server.tcpEnable &&
                   serverAgain.udpEnable == server.udpEnable && serverAgain.tcpPort == server.tcpPort &&
                   serverAgain.udpPort == server.udpPort && serverAgain.udpTimeOut == server.udpTimeOut,
               "server settings saved read back");
    FUZZ_CHECK(viewAgain.showFormat == view.showFormat && viewAgain.saveAllLog == view.saveAllLog,
               "view settings saved read back");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
