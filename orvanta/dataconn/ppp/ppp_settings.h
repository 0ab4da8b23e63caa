// The dial page's settings: "param_ppp.ini", section "PPP", with the password kept apart in the user's
// private secrets file (never in the settings file, which others may read).
#pragma once

#include "platform/secrets.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace corv {

// The settings file's section, and the secrets file's section that holds the password.
inline constexpr std::string_view kPppSection = "PPP";
inline constexpr std::string_view kPppSecretSection = "param_ppp.ini";

struct PppSettings {
    std::string apn = "CMNET";
    std::string user;
    std::string password;
    int dnsNumber = 0;  // position of the DNS-number list; outside 0..2 the list shows no selection
    std::string mcc, mnc;
};

// Missing file or keys give the defaults. The password comes from the secrets file; a plain "password" left
// in the settings file by an older version is read as it stands (the program moves it at start).
PppSettings LoadPppSettings(const std::filesystem::path& file, const SecretStore& secrets);
// Writes APN, user name and DNS number (MCC and MNC only when both are known), the password to the secrets
// file; the settings file's "password" is left empty.
// A failure says what and why; the settings file is then left as it was.
Status SavePppSettings(const std::filesystem::path& file, SecretStore& secrets, const PppSettings& settings);

// The command that defines the PDP context for an APN: AT+CGDCONT=1,"IP","<apn>" with the blanks at both ends
// of the APN removed. Quotes and control characters would end the parameter or the command line early, so
// they are left out.
std::string PppMainCommand(std::string_view apn);

}  // namespace corv
