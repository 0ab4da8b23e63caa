// The settings files of the terminal and of the upgrade tool's factory page, as a user may have edited them
// (sysparam.ini, commport.ini, the favourites, the PPP, TCP/UDP and MMS pages' files, a script file,
// Multi_Config.ini and the flash-ID list): any file loads to values without fault, and values loaded, saved
// and loaded again are the values saved.
#include "fuzz/fuzz_support.h"
#include "kestrow/frontend/config_multi.h"
#include "kestrow/frontend/factory_rules.h"
#include "orvanta/core/at_favourites.h"
#include "orvanta/core/settings.h"
#include "orvanta/databases/script_file.h"
#include "orvanta/dataconn/ppp/ppp_settings.h"
#include "orvanta/dataconn/tcpip/tcpudp_settings.h"
#include "orvanta/messaging/mms/mms_send.h"
#include "platform/secrets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& Folder()
{
    // In memory where the system has a place for it: every run writes the files many times.
    static const fs::path folder = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path f = base / ("corv_fuzz_settings_" + std::to_string(::getpid()));
        fs::create_directories(f, ec);
        return f;
    }();
    return folder;
}

void Write(const fs::path& file, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A text that the reader gives back as it was written: no blanks or matching quotes around it.
bool PlainText(const std::string& s)
{
    if (s.empty())
        return true;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(s.front()) || blank(s.back()))
        return false;
    return !(s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front());
}

void TerminalFiles(const std::uint8_t* data, std::size_t size)
{
    const fs::path& dir = Folder();
    Write(dir / corv::kSysParamFile, data, size);
    Write(dir / corv::kCommPortFile, data, size);
    std::vector<std::string> notes;
    const corv::SysParamSettings sys = corv::LoadSysParam(dir, &notes);
    const corv::CommPortSettings port = corv::LoadCommPortSettings(dir);
    const bool plainSys = PlainText(sys.nmea_filter) && PlainText(sys.logpath) && PlainText(sys.logname_prefix);
    if (plainSys && corv::SaveSysParam(dir, sys).ok())
        FUZZ_CHECK(corv::LoadSysParam(dir) == sys, "sysparam.ini saved reads back the same");
    if (corv::SaveCommPortSettings(dir, port).ok())
        FUZZ_CHECK(corv::LoadCommPortSettings(dir) == port, "commport.ini saved reads back the same");

    const fs::path favourites = dir / corv::kFavouritesFileName;
    Write(favourites, data, size);
    corv::AtFavouriteList list(favourites);
    list.Load();
    (void)list.Rows();

    const corv::SecretStore secrets(dir / "no_secrets.ini");
    const fs::path page = dir / "page.ini";
    Write(page, data, size);
    (void)corv::LoadPppSettings(page, secrets);
    (void)corv::LoadTcpUdpSettings(page, secrets);
    (void)corv::LoadMmsSettings(page);

    const fs::path script = dir / corv::kDefaultScriptFile;
    Write(script, data, size);
    const corv::StoredScript rows = corv::ReadScriptFile(script);
    for (const corv::ScriptRow& row : rows)
        FUZZ_CHECK(row.command.size() <= corv::kScriptValueMax && row.delay.size() <= corv::kScriptValueMax &&
                       row.compare.size() <= corv::kScriptValueMax,
                   "a script value within its length");
    (void)corv::FirstImproperDelayRow(rows);
    bool plain = true;
    for (const corv::ScriptRow& row : rows)
        plain = plain && PlainText(row.command) && PlainText(row.delay) && PlainText(row.compare);
    if (plain && corv::WriteScriptFile(script, rows).ok())
        FUZZ_CHECK(corv::ReadScriptFile(script) == rows, "a script file written reads back the same rows");
}

void FactoryFiles(const std::uint8_t* data, std::size_t size)
{
    const fs::path ini = Folder() / "Multi_Config.ini";
    Write(ini, data, size);
    corv::kestrow::CConfigMulti config;
    config.m_strIniPath = ini.string();
    config.LoadSettings();
    for (int n = 1; n <= 3; ++n) {
        std::string address;
        int port = 0;
        (void)config.ReadScanner(n, &address, &port);
        (void)config.ReadScannerAngle(n);
    }
    (void)config.RobotBaud();
    const std::vector<std::string> ids = corv::kestrow::ReadFlashIds(ini.string());
    FUZZ_CHECK(ids.size() <= static_cast<std::size_t>(corv::kestrow::kMaxFlashIds), "at most eight flash IDs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TerminalFiles(data, size);
    FactoryFiles(data, size);
    return 0;
}
