/*
 * Reads the module's WCDMA settings into a WcdmaSettings and builds the commands that write them
 * back. RunWcdmaQuery sends its queries in a fixed order and hands each reply to a Parse function,
 * which stores a button index, a switch or the APN text. WcdmaSetCommands turns the stored state
 * into command strings for one button, and RunWcdmaSet sends them. Both directions use the same
 * value arrays, so an index read from the module leads back to the same value when it is written.
 */
#include "orvanta/positioning/engineering/wcdma_settings.h"

#include "orvanta/positioning/engineering/reply_pieces.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace corv {
namespace {

using Ms = std::chrono::milliseconds;
// Applies to each command separately, not to a whole query or set run.
constexpr Ms kStepTimeout{3000};

// An integer read from the start of a field: blanks, an optional sign, the digits; 0 without digits.
int FieldInt(const std::string& field)
{
    return std::atoi(field.c_str());
}

// The radio group of a "+JCFG: "<key>",<value>" line: the button whose value the line carries.
template <std::size_t N>
void ReadJcfgGroup(const std::string& reply, const char* linePrefix, const int (&values)[N], int* group)
{
    // The first line with the prefix decides and later ones are ignored. The search is
    // case-sensitive: the prefixes are in lower case although the query commands use upper case.
    for (const std::string& line : SplitReply(reply, "\n")) {
        if (line.find(linePrefix) == std::string::npos)
            continue;
        *group = -1;
        // The group is already -1 here, so a line without a value leaves no button checked,
        // whereas a reply without the line keeps the old choice.
        ReplyPieces fields = SplitReply(line, ",");
        if (fields.size() < 2)
            return;
        // Parsing stops at the first character after the digits, so the CR left on the last field
        // does no harm: "8\r" gives 8.
        int value = FieldInt(fields[1]);
        // The values in an array are distinct, so at most one index fits; for HSDPA 8 gives 1, and
        // 7 leaves -1.
        for (std::size_t i = 0; i < N; ++i)
            if (values[i] == value)
                *group = static_cast<int>(i);
        return;
    }
}

// Every "+JNVR:" line sets the box: checked when the text after its colon holds "01".
void ReadNvSwitch(const std::string& reply, bool* box)
{
    // There is no early return, so with several such lines the last one decides.
    for (const std::string& line : SplitReply(reply, "\n")) {
        if (line.find("+JNVR:") == std::string::npos)
            continue;
        // The text is searched rather than compared, so longer values count too: " 0001" contains
        // "01" and checks the box.
        ReplyPieces pieces = SplitReply(line, ":");
        *box = pieces.size() > 1 && pieces[1].find("01") != std::string::npos;
    }
}

// In this and the arrays below, the position is the button index and the element is the module's
// value. Reordering one changes both what is displayed and what is sent.
constexpr int kReleaseValues[] = {0, 1, 2, 3};
constexpr int kHsdpaValues[] = {6, 8, 10};
constexpr int kHsupaValues[] = {5, 6};
constexpr int kServiceDomainValues[] = {0, 1, 2};
// +CGSMS values of the SMS-domain buttons: CS preferred 3, PS preferred 2, CS only 1, PS only 0.
constexpr int kSmsDomainValues[] = {3, 2, 1, 0};

}  // namespace

// Like the other Parse functions, this returns 1 whether or not the reply held its line.
int ParseRrcReply(const std::string& reply, WcdmaSettings* s)
{
    ReadJcfgGroup(reply, "+JCFG: \"rrc\"", kReleaseValues, &s->release);
    return 1;
}

int ParseHsdpaCatReply(const std::string& reply, WcdmaSettings* s)
{
    ReadJcfgGroup(reply, "+JCFG: \"hsdpacat\"", kHsdpaValues, &s->hsdpaCategory);
    return 1;
}

int ParseHsupaCatReply(const std::string& reply, WcdmaSettings* s)
{
    ReadJcfgGroup(reply, "+JCFG: \"hsupacat\"", kHsupaValues, &s->hsupaCategory);
    return 1;
}

int ParseServiceDomainReply(const std::string& reply, WcdmaSettings* s)
{
    ReadJcfgGroup(reply, "+JCFG: \"servicedomain\"", kServiceDomainValues, &s->serviceDomain);
    return 1;
}

int ParseCgsmsReply(const std::string& reply, WcdmaSettings* s)
{
    // +CGSMS: <service>
    for (const std::string& line : SplitReply(reply, "\n")) {
        std::size_t at = line.find("+CGSMS:");
        if (at == std::string::npos)
            continue;
        s->smsDomain = -1;
        // The offset 7 is the length of "+CGSMS:".
        std::string value = line.substr(at + 7);
        std::size_t digit = value.find_first_not_of(' ');
        // The digit check must come before the conversion, because FieldInt gives 0 for a field
        // without digits and 0 is a real choice, PS only. An empty value such as " \r" would
        // otherwise check button 3.
        if (digit == std::string::npos || !std::isdigit(static_cast<unsigned char>(value[digit])))
            return 1;
        int service = FieldInt(value);
        for (int i = 0; i < 4; ++i)
            if (kSmsDomainValues[i] == service)
                s->smsDomain = i;
        return 1;
    }
    return 1;
}

int ParseCgdcontReply(const std::string& reply, WcdmaSettings* s)
{
    // +CGDCONT: 1,"IP","cmnet","0.0.0.0",0,0
    for (const std::string& line : SplitReply(reply, "\n")) {
        if (line.find("+CGDCONT:") == std::string::npos)
            continue;
        // The APN is stored with its quotes, and just the first context line is used. With fewer
        // than three fields the earlier text stays.
        ReplyPieces fields = SplitReply(line, ",");
        if (fields.size() > 2)
            s->apnStatic = fields[2];
        return 1;
    }
    return 1;
}

int ParseIntegrityReply(const std::string& reply, WcdmaSettings* s)
{
    ReadNvSwitch(reply, &s->integrity);
    return 1;
}

int ParseCipheringReply(const std::string& reply, WcdmaSettings* s)
{
    ReadNvSwitch(reply, &s->ciphering);
    return 1;
}

int ParseFakeModeReply(const std::string& reply, WcdmaSettings* s)
{
    ReadNvSwitch(reply, &s->fakeMode);
    return 1;
}

int RunWcdmaQuery(AtChannel& channel, const RunningFlag* running, WcdmaSettings* s)
{
    const struct {
        const char* command;
        int (*reader)(const std::string&, WcdmaSettings*);
    } steps[] = {
        {"AT+JCFG=\"RRC\"", ParseRrcReply},
        {"AT+JCFG=\"HSDPACAT\"", ParseHsdpaCatReply},
        {"AT+JCFG=\"HSUPACAT\"", ParseHsupaCatReply},
        {"AT+CGDCONT?", ParseCgdcontReply},
        {"AT+JNVR=880,0", ParseIntegrityReply},
        {"AT+JNVR=881,0", ParseCipheringReply},
        {"AT+JNVR=882,0", ParseFakeModeReply},
        {"AT+JCFG=\"SERVICEDOMAIN\"", ParseServiceDomainReply},
        {"AT+CGSMS?", ParseCgsmsReply},
    };
    int done = 0;
    for (const auto& step : steps) {
        // The reader runs as the reply callback and writes straight into the caller's settings, so
        // values from completed steps remain if a later step fails.
        int result = channel.SendAndWaitCallback(
            running, step.command, [&](const std::string& reply) { return step.reader(reply, s); }, "OK", "ERROR",
            kStepTimeout);
        // The first result other than SAW_OK ends the query. Settings of the steps not reached
        // keep their previous values, and the count returned tells how far it got, from 0 to 9.
        if (result != SAW_OK)
            break;
        ++done;
    }
    return done;
}

bool IsSendableApn(const std::string& apn)
{
    if (apn.empty())
        return false;
    // Reading the bytes as unsigned keeps those from 0x80 up out of the control range; as signed
    // char they would be negative and refused. A quote would end the parameter early, and CR or LF
    // would end the command line.
    for (unsigned char c : apn)
        if (c < 0x20 || c == 0x7F || c == '"')
            return false;
    return true;
}

std::vector<std::string> WcdmaSetCommands(int buttonId, const WcdmaSettings& s, const std::string& apn)
{
    // The count must equal the length of the array, since it is the only bound on the index, and
    // the format must take exactly one int.
    auto group = [](int index, const int* values, int count, const char* format) -> std::vector<std::string> {
        // With no button of the group checked the command stays empty: the line end goes out alone.
        if (index < 0 || index >= count)
            return {std::string()};
        char command[64];
        std::snprintf(command, sizeof command, format, values[index]);
        // The buffer is copied into a string here, so the result doesn't refer to the local array.
        return {command};
    };
    switch (buttonId) {
    case IDC_WCDMA_SET_RELEASE:
        return group(s.release, kReleaseValues, 4, "AT+JCFG=\"rrc\",%d");
    case IDC_WCDMA_SET_HSDPA:
        return group(s.hsdpaCategory, kHsdpaValues, 3, "AT+JCFG=\"HSDPACAT\",%d");
    case IDC_WCDMA_SET_HSUPA:
        return group(s.hsupaCategory, kHsupaValues, 2, "AT+JCFG=\"HSUPACAT\",%d");
    case IDC_WCDMA_SET_SECURITY: {
        // Writes the same "01" that ReadNvSwitch looks for, so a box that was written as on is
        // also read as on.
        auto nv = [](int item, bool on) {
            return "at+jnvw=" + std::to_string(item) + ",0,\"" + (on ? "01" : "00") + "\"";
        };
        // All three items are written whichever box was changed, with the numbers that the query
        // reads.
        return {nv(880, s.integrity), nv(881, s.ciphering), nv(882, s.fakeMode)};
    }
    case IDC_WCDMA_SET_APN:
        // A refused APN gives an empty list, so nothing is sent at all, unlike an unchecked group,
        // which gives one empty command.
        if (!IsSendableApn(apn))
            return {};
        return {"AT+CGDCONT=1,\"IP\",\"" + apn + "\""};
    case IDC_WCDMA_SET_SERVICE_DOMAIN:
        return group(s.serviceDomain, kServiceDomainValues, 3, "AT+JCFG=\"servicedomain\",%d");
    case IDC_WCDMA_SET_SMS_DOMAIN:
        return group(s.smsDomain, kSmsDomainValues, 4, "AT+cgsms=%d");
    default:
        return {};
    }
}

void RunWcdmaSet(AtChannel& channel, const RunningFlag* running, const std::vector<std::string>& commands)
{
    // Results aren't examined, so a failed command doesn't keep the following ones from being
    // sent, in contrast to the query. The null callback means that the replies are not parsed.
    for (const std::string& command : commands)
        channel.SendAndWaitCallback(running, command, nullptr, "OK", "ERROR", kStepTimeout);
}

}  // namespace corv
