/*
 * Moves the server's option and view values between typed structures and one section of the INI
 * file, and lists the machine's own IPv4 addresses. Loading passes a default with each key; saving
 * hands all values of a structure to a single WriteAll call. Both pairs share the section but not
 * their keys, so a key name has to stay spelled alike in a load function and its save counterpart.
 */
#include "dravon/server_settings.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace corv::dravon {

OptionSettings LoadSettings(const CIniFile& file)
{
    // The defaults below repeat the initialisers of OptionSettings; change both together. Ports
    // are taken as read, since CServerSocket::Open checks their range.
    OptionSettings s;
    static constexpr const char* kIpKeys[4] = {"IP1", "IP2", "IP3", "IP4"};
    for (std::size_t i = 0; i < 4; ++i)
        s.ip[i] = file.GetInt(kSettingsSection, kIpKeys[i], 0);
    s.tcpEnable = file.GetBool(kSettingsSection, "TCP_Enable", false);
    s.udpEnable = file.GetBool(kSettingsSection, "UDP_Enable", false);
    s.tcpPort = file.GetInt(kSettingsSection, "TCP_Port", 0);
    s.udpPort = file.GetInt(kSettingsSection, "UDP_Port", 0);
    s.udpTimeOut = file.GetInt(kSettingsSection, "UDP_Time_Out", 60);
    return s;
}

Status SaveSettings(const CIniFile& file, const OptionSettings& s)
{
    const std::string ip[4] = {std::to_string(s.ip[0]), std::to_string(s.ip[1]), std::to_string(s.ip[2]),
                               std::to_string(s.ip[3])};
    const std::string tcpPort = std::to_string(s.tcpPort);
    const std::string udpPort = std::to_string(s.udpPort);
    const std::string timeOut = std::to_string(s.udpTimeOut);
    return file.WriteAll(kSettingsSection, {
                                               {"IP1", ip[0]},
                                               {"IP2", ip[1]},
                                               {"IP3", ip[2]},
                                               {"IP4", ip[3]},
                                               {"TCP_Enable", s.tcpEnable ? "1" : "0"},
                                               {"UDP_Enable", s.udpEnable ? "1" : "0"},
                                               {"TCP_Port", tcpPort},
                                               {"UDP_Port", udpPort},
                                               {"UDP_Time_Out", timeOut},
                                           });
}

ViewSettings LoadViewSettings(const CIniFile& file)
{
    return ViewSettings{file.GetInt(kSettingsSection, "REdit_Format", 0),
                        file.GetBool(kSettingsSection, "Save_All_Log", false)};
}

Status SaveViewSettings(const CIniFile& file, const ViewSettings& s)
{
    const std::string format = std::to_string(s.showFormat);
    return file.WriteAll(kSettingsSection, {{"REdit_Format", format}, {"Save_All_Log", s.saveAllLog ? "1" : "0"}});
}

std::vector<std::string> LocalIpv4Addresses()
{
    std::vector<std::string> real;
    std::vector<std::string> loopback;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return real;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        ((i->ifa_flags & IFF_LOOPBACK) ? loopback : real).emplace_back(text);
    }
    ::freeifaddrs(list);
    real.insert(real.end(), loopback.begin(), loopback.end());
    return real;
}

}  // namespace corv::dravon
