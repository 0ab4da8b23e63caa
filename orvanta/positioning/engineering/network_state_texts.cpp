/*
 * Turns numeric state fields of engineering replies into display text in two ways. The state
 * functions each pass their own table and fallback text to Lookup, which searches the field for
 * the codes as substrings, so the digits need no trimming or number parsing first. BandMaskText
 * instead reads its field as a decimal number and lists the name of each set bit among the lowest
 * ten. The tables are constant and nothing is kept between calls, so the functions can be called
 * in any order.
 */
#include "orvanta/positioning/engineering/network_state_texts.h"

#include <cctype>
#include <cstdint>

namespace corv {
namespace {

struct Code {
    const char* code;  // decimal digits, looked for as they stand
    const char* text;
};

// The codes are found in the field as text, the way the module's debug screen gives them: a code matches
// when it stands anywhere in the field (blanks, quotes or a line end around it change nothing); of the
// codes that match, the longest wins, and of equally long ones the first in the table. So "13" names the
// two-digit code 13 where a table has one, else the earlier of 1 and 3; "3" finds no two-digit code "03".
template <std::size_t N>
std::string Lookup(std::string_view field, const Code (&table)[N], const char* fallback)
{
    // A null best means that no code was found, and the fallback is returned then, also for an
    // empty field.
    const Code* best = nullptr;
    std::size_t bestLength = 0;
    for (const Code& c : table) {
        const std::string_view code(c.code);
        // The strict comparison makes the earlier entry win among codes of equal length, so
        // reordering a table can change results. With the SM causes, "101" first matches "0"
        // (length 1) and later "101" (length 3), which replaces it.
        if (code.size() > bestLength && field.find(code) != std::string_view::npos) {
            best = &c;
            bestLength = code.size();
        }
    }
    return best ? best->text : fallback;
}

constexpr Code kServiceDomain[] = {{"0", "PS&CS"}, {"1", "PS or CS"}, {"2", "Only PS or Only CS"}};

// The codes are all two digits, zero-padded, so a field "3" finds nothing while "03" does. Where a
// longer field holds two of them, table order decides: "0319" gives MM_IDLE because 19 is listed
// before 03.
constexpr Code kMmState[] = {
    {"00", "MM_NULL"},
    {"19", "MM_IDLE"},
    {"18", "MM_WAIT_FOR_RR_ACTIVE"},
    {"13", "MM_WAIT_FOR_RR_CONNECTION_LU"},
    {"10", "MM_LOCATION_UPDATE_REJECTED"},
    {"03", "MM_LOCATION_UPDATE_INITIATED"},
    {"15", "MM_WAIT_FOR_RR_CONNECTION_IMSI_DETACH"},
    {"07", "MM_IMSI_DETACH_INITIATED"},
    {"09", "MM_WAIT_FOR_NETWORK_COMMAND"},
    {"14", "MM_WAIT_FOR_RR_CONNECTION_MM"},
    {"05", "MM_WAIT_FOR_OUTGOING_MM_CONNECTION"},
    {"20", "MM_WAIT_FOR_ADDITIONAL_OUTGOING_MM_CONNECTION"},
    {"22", "MM_WAIT_FOR_REESTABLISH_DECISION"},
    {"21", "MM_WAIT_FOR_RR_CONNECTION_REESTABLISHMENT"},
    {"17", "MM_REESTABLISHMENT_INITIATED"},
    {"06", "MM_CONNECTION_ACTIVE"},
    {"23", "MM_LOCATION_UPDATING_PENDING"},
    {"25", "MM_RR_CONNECTION_RELEASE_NOT_ALLOWED"},
    {"08", "MM_PROCESS_CM_SERVICE_PROMPT"},
};

// With one-digit codes in rising order, the smallest digit in the field decides: "98" gives the
// text of 8.
constexpr Code kMmSubstate[] = {
    {"0", "MM_NULL_SUBSTATE"},   {"1", "MM_NO_IMSI"},
    {"2", "MM_PLMN_SEARCH"},     {"3", "MM_LIMITED_SERVICE"},
    {"4", "MM_ATTEMPTING_TO_UPDATE"}, {"5", "MM_LOCATION_UPDATE_NEEDED"},
    {"6", "MM_NO_CELL_AVAILABLE"},    {"7", "MM_PLMN_SEARCH_NORMAL_SERVICE"},
    {"8", "MM_NORMAL_SERVICE"},  {"9", "MM_ECALL_INACTIVE"},
};

constexpr Code kGmmState[] = {
    {"0", "GMM_NULL"},
    {"1", "GMM_DEREGISTERED"},
    {"2", "GMM_REGISTERED_INITIATED"},
    {"3", "GMM_REGISTERED"},
    {"4", "GMM_DEREGISTERED_INITIATED"},
    {"5", "GMM_ROUTING_AREA_UPDATING_INITIATED"},
    {"6", "GMM_SERVICE_REQUEST_INITIATED"},
};

// The codes 10 to 12 win over the single digits they contain by their length. A two-digit number
// without an entry falls back to a digit inside it: "20" holds 2 and 0, and 0 stands first, so it
// reads as GMM_NORMAL_SERVICE.
constexpr Code kGmmSubstate[] = {
    {"0", "GMM_NORMAL_SERVICE"},        {"1", "GMM_LIMITED_SERVICE"},
    {"2", "GMM_ATTACH_NEEDED"},         {"3", "GMM_ATTEMPTING_TO_ATTACH"},
    {"4", "GMM_NO_IMSI"},               {"5", "GMM_NO_CELL_AVAILABLE"},
    {"6", "GMM_PLMN_SEARCH"},           {"7", "GMM_SUSPENDED"},
    {"8", "GMM_UPDATE_NEEDED"},         {"9", "GMM_ATTEMPTING_TO_UPDATE"},
    {"10", "GMM_ATTEMPTING_TO_UPDATE_MM"}, {"11", "GMM_IMSI_DETACH_INITIATED"},
    {"12", "GMM_NULL_SUBSTATE"},
};

// SM cause values of 3GPP TS 24.008 (the SM cause information element) in this program's own wording;
// 0 stands for no cause.
constexpr Code kSmCause[] = {
    {"0", "0"},
    {"25", "LLC or SNDCP Failure"},
    {"26", "Insufficient Resources"},
    {"27", "Missing or Unknown APN"},
    {"28", "Unknown PDP Address or PDP Type"},
    {"29", "User Authentication Failed"},
    {"30", "Activation Rejected By GGSN"},
    {"31", "Activation Rejected, Unspecified"},
    {"32", "Service Option Not Supporte"},
    {"33", "Requested Service Opt Not Subscribed"},
    {"34", "Service Opt Temporarily Out of Order"},
    {"35", "NSAPI Already Used"},
    {"36", "Regular Deactivation"},
    {"37", "QoS Not Accepted"},
    {"38", "Network Failure"},
    {"39", "Reactivation Required"},
    {"40", "Feature Not Supported"},
    {"41", "Semantic Error in TFT Operation"},
    {"42", "Syntactical Error in TFT Operation"},
    {"43", "Unknown PDP Context"},
    {"44", "Semantic Error in Packet Filter(s)"},
    {"45", "Syntactical Errors in Packet Filters(s)"},
    {"46", "PDP Context Without TFT Already Activated"},
    {"81", "Invalid Transaction Identifier Value"},
    {"95", "Semantically Incorrect Message"},
    {"96", "Invalid Mandatory Information"},
    {"97", "Msg Type Non-existent/Not Implemented"},
    {"98", "Msg Type Not Compatible With Protocol State"},
    {"99", "IE Non-existent or Not Implemented"},
    {"100", "Conditional IE Error"},
    {"101", "Msg Not Compatible With Protocol State"},
    {"111", "Protocol Error, Unspecified"},
};

constexpr Code kRrcState[] = {
    {"0", "RRC_STATE_DISCONNECTED"}, {"1", "RRC_STATE_CONNECTING"}, {"2", "RRC_STATE_CELL_FACH"},
    {"3", "RRC_STATE_CELL_DCH"},     {"4", "RRC_STATE_CELL_PCH"},   {"5", "RRC_STATE_URA_PCH"},
    {"6", "RRC_STATE_WILDCARD"},
};

// The position in this array is the bit number in the mask, so the order must not change: 16 is
// bit 4 and names WCDMA2100. BandMaskText reads exactly ten entries.
constexpr const char* kBandNames[] = {"GSM900",    "GSM1800",   "GSM850",   "GSM1900",  "WCDMA2100",
                                      "WCDMA1900", "WCDMA850",  "WCDMA900", "WCDMA800", "Any"};

}  // namespace

std::string ServiceDomainText(std::string_view field) { return Lookup(field, kServiceDomain, "Unavailable"); }
std::string MmStateText(std::string_view field) { return Lookup(field, kMmState, "MM_KNOWN"); }
std::string MmSubstateText(std::string_view field) { return Lookup(field, kMmSubstate, "MM_UNKOWN"); }
std::string GmmStateText(std::string_view field) { return Lookup(field, kGmmState, "MM_UNKOWN"); }
std::string GmmSubstateText(std::string_view field) { return Lookup(field, kGmmSubstate, "N/A"); }
std::string SmCauseText(std::string_view field) { return Lookup(field, kSmCause, "N/A"); }
std::string RrcStateText(std::string_view field) { return Lookup(field, kRrcState, "RRC_INVALID"); }

std::string BandMaskText(std::string_view field)
{
    // A number read like atoi: blanks, an optional sign, the digits; a negative mask keeps its low bits.
    std::size_t i = 0;
    // The cast to unsigned char is needed because isspace and isdigit are undefined for negative
    // char values other than EOF.
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    // Masking after each digit keeps the value below 2^32, so the next multiplication by ten can't
    // overflow however long the number is. The low 32 bits stay exact: "4294967297" ends as 1 and
    // names GSM900.
    unsigned long long value = 0;
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i)
        value = (value * 10 + static_cast<unsigned>(field[i] - '0')) & 0xFFFFFFFFull;
    // Negation is done in unsigned arithmetic as two's complement, so "-1" sets all the bits and
    // lists all ten names.
    std::uint32_t mask = static_cast<std::uint32_t>(negative ? (~value + 1) : value);

    std::string text;
    int listed = 0;
    // Bits from 10 upwards are ignored, so "1024" gives an empty text.
    for (int bit = 0; bit < 10; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        text += kBandNames[bit];
        text += ' ';
        // The count is of names written, not of bit positions: 992 (bits 5 to 9) gets its line
        // feed after "Any". Testing for equality with 5 allows one line feed at most.
        if (++listed == 5)
            text += '\n';
    }
    return text;
}

}  // namespace corv
