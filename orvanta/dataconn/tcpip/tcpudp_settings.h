// The TCP/UDP page's settings file "param_tcpip.ini" in the param folder. The APN password never goes into
// that file: it is kept in the user's secrets file, and a plain password found in an older settings file is
// read unchanged (and moves to the secrets file on the next save).
#pragma once

#include "platform/result.h"

#include <array>
#include <filesystem>
#include <string>

namespace corv {

class SecretStore;

// Product settings: the server the page offers before the user chose one.
// The secrets file's section that holds the APN password (section "APN" of the settings file held it once).
inline constexpr const char* kTcpUdpSecretSection = "param_tcpip";
inline constexpr const char* kDefaultServerName = "localhost";
inline constexpr const char* kDefaultServerAddress = "127.0.0.1";
inline constexpr const char* kDefaultServerPort = "6003";

struct TcpUdpSettings {
    std::array<std::string, 4> address{"255", "255", "1", "1"};  // "TCPIP" "data_1".."data_4"
    bool addressStored = false;  // all four octets were in the file
    std::string serverName = kDefaultServerName;
    std::string serverPort;      // empty when not stored
    std::string apn = "CMNET";
    std::string userName;
    std::string password;
    std::string mcc, mnc;
};

TcpUdpSettings LoadTcpUdpSettings(const std::filesystem::path& file, const SecretStore& secrets);
Status SaveTcpUdpSettings(const std::filesystem::path& file, SecretStore& secrets, const TcpUdpSettings& settings);

}  // namespace corv
