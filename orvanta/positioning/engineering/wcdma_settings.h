// The WCDMA settings of a UMTS module: release, HSDPA and HSUPA categories, the security switches kept in
// NV items 880 to 882, the service domain, the SMS domain and the first context's APN. The query reads
// them all into a WcdmaSettings value; each Set button writes one group back.
#pragma once

#include "orvanta/core/send_and_wait.h"

#include <optional>
#include <string>
#include <vector>

namespace corv {

// The page's controls as a value. A radio group holds the index of its checked button in the order the page
// shows them, or -1 when none is checked.
struct WcdmaSettings {
    int release = 0;        // R99, R5, R6, R7(D)
    int hsdpaCategory = 0;  // Cat6, Cat8(D), Cat10
    int hsupaCategory = 0;  // Cat5, Cat6
    bool integrity = false;
    bool ciphering = false;
    bool fakeMode = false;
    int serviceDomain = 0;  // CS Only, PS Only, Combined Mode(D)
    int smsDomain = 0;      // CS Preferred(D), PS Preferred, CS Only, PS Only
    std::string apnStatic;  // the hidden label: the first context's APN as the module reported it
};

// Set button ids.
inline constexpr int IDC_WCDMA_SET_RELEASE = 1482;
inline constexpr int IDC_WCDMA_SET_HSDPA = 1483;
inline constexpr int IDC_WCDMA_SET_HSUPA = 1484;
inline constexpr int IDC_WCDMA_SET_SECURITY = 1005;
inline constexpr int IDC_WCDMA_SET_APN = 1006;
inline constexpr int IDC_WCDMA_SET_SERVICE_DOMAIN = 1007;
inline constexpr int IDC_WCDMA_SET_SMS_DOMAIN = 1008;

// Readers of the query replies; each updates its group and returns 1. A reply without the line leaves the
// group as it was; a value without a button, or a missing field, leaves the radio group unchecked.
int ParseRrcReply(const std::string& reply, WcdmaSettings* s);
int ParseHsdpaCatReply(const std::string& reply, WcdmaSettings* s);
int ParseHsupaCatReply(const std::string& reply, WcdmaSettings* s);
int ParseCgdcontReply(const std::string& reply, WcdmaSettings* s);
int ParseIntegrityReply(const std::string& reply, WcdmaSettings* s);
int ParseCipheringReply(const std::string& reply, WcdmaSettings* s);
int ParseFakeModeReply(const std::string& reply, WcdmaSettings* s);
int ParseServiceDomainReply(const std::string& reply, WcdmaSettings* s);
// +CGSMS: <service> of 3GPP TS 27.007 (0 PS only, 1 CS only, 2 PS preferred, 3 CS preferred).
int ParseCgsmsReply(const std::string& reply, WcdmaSettings* s);

// Runs the nine queries (3000 ms each) and stops at the first that does not end with OK. Returns how many
// succeeded.
int RunWcdmaQuery(AtChannel& channel, const RunningFlag* running, WcdmaSettings* s);

// The commands a Set button sends for the page's present state: an empty command (CR LF alone) for a radio
// group with no button checked, none for an unknown button. The APN goes into a quoted parameter, so one
// with a quote or a control character is refused: nothing is sent and the result is empty.
std::vector<std::string> WcdmaSetCommands(int buttonId, const WcdmaSettings& s, const std::string& apn = {});

// Sends the commands (3000 ms each); their results are not examined.
void RunWcdmaSet(AtChannel& channel, const RunningFlag* running, const std::vector<std::string>& commands);

// True when the APN can go into a quoted AT parameter.
bool IsSendableApn(const std::string& apn);

}  // namespace corv
