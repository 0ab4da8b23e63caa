/*
 * Carries a TcpUdpSettings value between an ini-style profile file and a SecretStore. Loading
 * falls back to defaults for a file or key that cannot be read, and lets a stored secret override
 * the password text of the file. Saving keeps the secret first, then loads the file again and
 * changes single keys in it, and reaches the final write only when each value was accepted.
 */
#include "orvanta/dataconn/tcpip/tcpudp_settings.h"

#include "platform/profile.h"
#include "platform/secrets.h"

namespace corv {
namespace {

constexpr const char* kSecretSection = kTcpUdpSecretSection;
constexpr const char* kSecretKey = "password";
constexpr std::size_t kMaxValue = 259;

}  // namespace

TcpUdpSettings LoadTcpUdpSettings(const std::filesystem::path& file, const SecretStore& secrets)
{
    TcpUdpSettings s;
    auto loaded = ProfileFile::Load(file);
    ProfileFile p = loaded ? *loaded : ProfileFile(file);
    auto text = [&](const char* section, const char* key, const std::string& fallback) {
        return p.Get(section, key, fallback).substr(0, kMaxValue);
    };
    int stored = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string key = "data_" + std::to_string(i + 1);
        if (auto value = p.Get("TCPIP", key)) {
            s.address[static_cast<std::size_t>(i)] = value->substr(0, kMaxValue);
            ++stored;
        }
    }
    s.addressStored = stored == 4;
    s.serverName = text("DOMAIN", "name", kDefaultServerName);
    s.serverPort = text("PORTNUMBER", "server", "");
    s.apn = text("APN", "apnname", "CMNET");
    s.userName = text("APN", "username", "");
    s.password = text("APN", "password", "");
    // The secret is taken whole, without the kMaxValue cut that the file's text gets.
    if (auto secret = secrets.Get(kSecretSection, kSecretKey))
        s.password = *secret;
    s.mcc = text("APN", "MCC", "");
    s.mnc = text("APN", "MNC", "");
    return s;
}

Status SaveTcpUdpSettings(const std::filesystem::path& file, SecretStore& secrets, const TcpUdpSettings& s)
{
    // The secret first: when it cannot be kept, the settings file keeps whatever it had, never the password.
    if (Status stored = secrets.Set(kSecretSection, kSecretKey, s.password); !stored)
        return stored;
    auto loaded = ProfileFile::Load(file);
    ProfileFile p = loaded ? *loaded : ProfileFile(file);
    Status ok;
    auto set = [&](const char* section, const std::string& key, const std::string& value) {
        Status r = p.Set(section, key, value);
        if (!r && ok)
            ok = r;
    };
    for (int i = 0; i < 4; ++i)
        set("TCPIP", "data_" + std::to_string(i + 1), s.address[static_cast<std::size_t>(i)]);
    set("DOMAIN", "name", s.serverName);
    set("PORTNUMBER", "server", s.serverPort);
    set("PORTNUMBER", "local", "");
    set("APN", "apnname", s.apn);
    set("APN", "username", s.userName);
    set("APN", "password", "");
    // Written only as a pair: when either is empty, neither key is touched.
    if (!s.mcc.empty() && !s.mnc.empty()) {
        set("APN", "MCC", s.mcc);
        set("APN", "MNC", s.mnc);
    }
    // The first refused value is the one reported, and Save is not reached.
    if (!ok)
        return ok;
    return p.Save();
}

}  // namespace corv
