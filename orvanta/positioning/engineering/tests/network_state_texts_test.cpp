/*
 * Checks the lookup and the band mask through the public functions, using tables of input fields
 * and exact display texts. The first test covers plain codes, fields with blanks, quotes, signs or
 * line ends around the digits, and values without an entry of their own. The second covers bit
 * order, line breaking and input that names no band. The odd spellings of the fallback texts are
 * part of what is compared.
 */
#include "orvanta/positioning/engineering/network_state_texts.h"

#include <gtest/gtest.h>

#include <functional>

namespace corv {
namespace {

// A code matches where its digits stand in the field; the longest match wins, then the first in the table.
TEST(NetworkStateTexts, CodesAreFoundAsTextLongestFirst)
{
    using Fn = std::function<std::string(std::string_view)>;
    // The name goes into the failure trace, since the field alone doesn't tell which function was
    // called.
    struct Row {
        const char* name;
        Fn fn;
        const char* field;
        const char* text;
    };
    // The fallback is expected only when no code occurs inside the field. SM cause "50" has no
    // entry but contains "0", so it gives "0", while "7" contains no code and gives "N/A". The
    // sign in "-1" is ignored, leaving RRC code 1.
    const Row rows[] = {
        {"service domain", ServiceDomainText, "0", "PS&CS"},
        {"service domain with blank", ServiceDomainText, " 2", "Only PS or Only CS"},
        {"service domain unknown", ServiceDomainText, "5", "Unavailable"},
        {"MM two digits", MmStateText, "03", "MM_LOCATION_UPDATE_INITIATED"},
        {"MM needs two digits", MmStateText, "3", "MM_KNOWN"},
        {"MM idle", MmStateText, "19", "MM_IDLE"},
        {"MM unknown", MmStateText, "99", "MM_KNOWN"},
        {"MM empty", MmStateText, "", "MM_KNOWN"},
        {"MM sub", MmSubstateText, "8", "MM_NORMAL_SERVICE"},
        {"MM sub 12 holds 1 and 2, 1 comes first", MmSubstateText, "12", "MM_NO_IMSI"},
        {"MM sub unknown", MmSubstateText, "", "MM_UNKOWN"},
        {"GMM", GmmStateText, "3", "GMM_REGISTERED"},
        {"GMM unknown", GmmStateText, "7", "MM_UNKOWN"},
        {"GMM sub 10", GmmSubstateText, "10", "GMM_ATTEMPTING_TO_UPDATE_MM"},
        {"GMM sub 11", GmmSubstateText, "11", "GMM_IMSI_DETACH_INITIATED"},
        {"GMM sub 12", GmmSubstateText, "12", "GMM_NULL_SUBSTATE"},
        {"GMM sub 13 holds 1 and 3, 1 comes first", GmmSubstateText, "13", "GMM_LIMITED_SERVICE"},
        {"GMM sub unknown", GmmSubstateText, "", "N/A"},
        {"SM cause 30", SmCauseText, "30", "Activation Rejected By GGSN"},
        {"SM cause 40", SmCauseText, "40", "Feature Not Supported"},
        {"SM cause 100", SmCauseText, "100", "Conditional IE Error"},
        {"SM cause 101 with CR", SmCauseText, "101\r", "Msg Not Compatible With Protocol State"},
        {"SM cause 0", SmCauseText, "0", "0"},
        {"SM cause empty", SmCauseText, "", "N/A"},
        {"SM cause 50 holds the code 0", SmCauseText, "50", "0"},
        {"SM cause 38 in a reply field", SmCauseText, " 38\r\n", "Network Failure"},
        {"SM cause unknown", SmCauseText, "7", "N/A"},
        {"RRC DCH", RrcStateText, "3", "RRC_STATE_CELL_DCH"},
        {"RRC 7", RrcStateText, "7", "RRC_INVALID"},
        {"RRC 10 holds 1 and 0, 0 comes first", RrcStateText, "10", "RRC_STATE_DISCONNECTED"},
        {"RRC empty", RrcStateText, "", "RRC_INVALID"},
        {"RRC quoted", RrcStateText, "\"2\"", "RRC_STATE_CELL_FACH"},
        {"RRC with a sign", RrcStateText, "-1", "RRC_STATE_CONNECTING"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.fn(row.field), row.text);
    }
}

TEST(NetworkStateTexts, BandMask)
{
    // The number 31 sets bits 0 to 4, so the line feed follows the fifth name and ends the text.
    // In 1023 the other five names come after it. The value 1024 sets only bit 10, which has no
    // name, and the CR in "3\r" just ends the number.
    const std::pair<const char*, const char*> rows[] = {
        {"0", ""},
        {"abc", ""},
        {"", ""},
        {"16", "WCDMA2100 "},
        {" 16", "WCDMA2100 "},
        {"31", "GSM900 GSM1800 GSM850 GSM1900 WCDMA2100 \n"},
        {"1023", "GSM900 GSM1800 GSM850 GSM1900 WCDMA2100 \nWCDMA1900 WCDMA850 WCDMA900 WCDMA800 Any "},
        {"1024", ""},
        {"3\r", "GSM900 GSM1800 "},
    };
    for (const auto& [field, text] : rows) {
        SCOPED_TRACE(field);
        EXPECT_EQ(BandMaskText(field), text);
    }
}

}  // namespace
}  // namespace corv
