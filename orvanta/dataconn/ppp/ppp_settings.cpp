/*
 * Keeps the PPP dial settings in two places, the settings file for the plain values and the secret
 * store for the password, and builds the command that carries the APN. Loading lays the file over
 * the struct's defaults and then the stored password over that, so the later source wins. Saving
 * writes the file only after the password and each changed key have been accepted.
 */
#include "orvanta/dataconn/ppp/ppp_settings.h"

#include "platform/profile.h"

namespace corv {

namespace {

constexpr std::string_view kSection = kPppSection;
constexpr std::string_view kSecretSection = kPppSecretSection;

}  // namespace

PppSettings LoadPppSettings(const std::filesystem::path& file, const SecretStore& secrets)
{
    PppSettings s;
    auto loaded = ProfileFile::Load(file);
    if (loaded) {
        const ProfileFile& p = *loaded;
        auto text = [&](std::string_view key, std::string_view fallback) {
            // Values longer than 259 characters are cut, not refused.
            return p.Get(kSection, key, fallback).substr(0, 259);
        };
        s.apn = text("APN", "CMNET");
        s.user = text("username", "");
        s.password = text("password", "");
        s.dnsNumber = ParseProfileInt(text("DNSnumber", "0"));
        s.mcc = text("MCC", "");
        s.mnc = text("MNC", "");
    }
    // Asked whether or not the file loaded, and after it, so a stored password replaces a plain
    // one read above.
    if (auto stored = secrets.Get(kSecretSection, "password"))
        s.password = *stored;
    return s;
}

Status SavePppSettings(const std::filesystem::path& file, SecretStore& secrets, const PppSettings& s)
{
    // The secret first: when it cannot be kept, the settings file keeps whatever it had.
    if (Status stored = secrets.Set(kSecretSection, "password", s.password); !stored)
        return stored;
    auto loaded = ProfileFile::Load(file);
    ProfileFile p = loaded ? *loaded : ProfileFile(file);
    Status ok;
    auto set = [&](std::string_view key, const std::string& value) {
        Status r = p.Set(kSection, key, value);
        // Keeps the first failure only; later keys are still set, but the file is then not
        // written.
        if (!r && ok)
            ok = r;
    };
    set("APN", s.apn);
    set("username", s.user);
    set("password", "");
    set("DNSnumber", std::to_string(s.dnsNumber));
    if (!s.mcc.empty() && !s.mnc.empty()) {
        set("MCC", s.mcc);
        set("MNC", s.mnc);
    }
    if (!ok)
        return ok;
    return p.Save();
}

std::string PppMainCommand(std::string_view apn)
{
    while (!apn.empty() && (apn.front() == ' ' || apn.front() == '\t'))
        apn.remove_prefix(1);
    while (!apn.empty() && (apn.back() == ' ' || apn.back() == '\t'))
        apn.remove_suffix(1);
    std::string clean;
    // The unsigned comparison keeps bytes from 0x80 up, which a signed char would make negative
    // and drop.
    for (char c : apn)
        if (c != '"' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean += c;
    return "AT+CGDCONT=1,\"IP\",\"" + clean + "\"";
}

}  // namespace corv
