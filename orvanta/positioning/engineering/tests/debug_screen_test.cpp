// Debug-screen readers and a whole run against the module simulator. The module replies here are composed
// in the shape of the engineering commands' answers (they are not captured from a module).
#include "orvanta/positioning/engineering/debug_screen.h"

#include "orvanta/core/tests/at_test_support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// g++ 12 warns wrongly about overlapping copies when one-character literals are assigned to strings at -O2.
#pragma GCC diagnostic ignored "-Wrestrict"

namespace corv {
namespace {

using modemsim::ScenarioRow;

// The values expected from this line are 2 for RRC, 460 01 for PLMN, 1A2B for LAC, 0C3D4E for the
// cell, then 1, -65, -80 and -6 for ASET, RSSI, RSCP and ECIO, and the closing 7 for DRX.
const char* const kServing3G = "+JENG: \"servingcell\",2,\"WCDMA\",460,01,1A2B,0C3D4E,10700,1,-65,-80,-6,0,0,0,7";
// The last three values are expected as NSET 2, its RSCP -85 and its ECIO -10.
const char* const kNeighbour3G = "+JENG: \"neighbourcell\",1,\"WCDMA\",460,01,1A2B,0C3D4F,10700,2,-85,-10";
// After the keyword come, in order, the service domain, MM state and substate, GMM state and
// substate, SM cause, RRC state, downlink and uplink channel, and BLER. The first seven are shown
// as texts, the last three as they stand.
const char* const kSkteng = "+JENG: \"skteng\",0,19,8,3,0,0,3,10700,9750,0.5";

// Each row gives one reply to one reader and compares the whole formatted record with a fresh one
// in which just the listed members are set. A reader that writes a displayed member it should
// leave alone therefore fails its row too.
TEST(DebugScreenReaders, TakeOnlyWhatTheirLineCarries)
{
    using Reader = int (*)(const std::string&, DebugScreenInfo*);
    using I = DebugScreenInfo;
    struct Row {
        const char* name;
        Reader reader;
        std::string reply;
        // Member pointers let a row name the strings it expects; an empty list means that the
        // record must stay as it was reset.
        std::vector<std::pair<std::string DebugScreenInfo::*, std::string>> expect;  // set in a reset record
    };
    // Several rows fix edge cases that the readers must keep. The last field of a line mostly
    // retains its CR, as in "7\r" for DRX, but BLER comes out as a plain "0.5". An empty parameter
    // takes up no position: with ",,460" the PLMN is still "460 01". A skipped phone number leaves
    // its separator, giving ";+862", and a reply without numbers replaces the reset "-" with an
    // empty string.
    const Row rows[] = {
        {"IMEI without echo", ParseGsnReply, "\r\n356938035643809\r\n\r\nOK\r\n",
         {{&I::m_strImei, "356938035643809"}}},
        {"IMEI reply of four pieces is not taken", ParseGsnReply, "AT+GSN\r\r\n35693803\r\n5643809\r\n\r\nOK\r\n",
         {}},
        {"IMSI keeps its CR", ParseCimiReply, "\r\n460011234567890\r\n\r\nOK\r\n",
         {{&I::m_strImsiP, "460011234567890\r"}}},
        {"two numbers", ParseCnumReply,
         "\r\n+CNUM: \"Own\",\"+8613800000001\",145\r\n+CNUM: \"Fax\",\"+8613800000002\",145\r\n\r\nOK\r\n",
         {{&I::m_strMsisdn, "+8613800000001;+8613800000002"}}},
        {"a skipped number still counts", ParseCnumReply,
         "+CNUM: \"Own\",\"+861\",145,8,4\r\n+CNUM: \"Fax\",\"+862\",145\r\nOK\r\n",
         {{&I::m_strMsisdn, ";+862"}}},
        {"no number empties the line", ParseCnumReply, "\r\nOK\r\n", {{&I::m_strMsisdn, ""}}},
        {"serving cell 3G", ParseServingCellReply, std::string(kServing3G) + "\r\nOK\r\n",
         {{&I::m_strPlmn, "460 01"}, {&I::m_strCell, "0C3D4E"}, {&I::m_strRrc, "2"}, {&I::m_strLac, "1A2B"},
          {&I::m_strDrx, "7\r"}, {&I::m_strRssi, "-65"}, {&I::m_strAset, "1"}, {&I::m_strEcio, "-6"},
          {&I::m_strRscp, "-80"}}},
        {"empty parameter shifts later fields", ParseServingCellReply,
         "+JENG: \"servingcell\",2,\"WCDMA\",,460,01,1A2B,0C3D4E,10700\r\n",
         {{&I::m_strPlmn, "460 01"}, {&I::m_strLac, "1A2B"}, {&I::m_strCell, "0C3D4E"}, {&I::m_strRrc, "2"}}},
        {"five fields set only RRC", ParseServingCellReply, "+JENG: \"servingcell\",4,\"WCDMA\",460,01\r\n",
         {{&I::m_strRrc, "4"}}},
        {"2G line", ParseServingCellReply,
         "+JENG: \"servingcell\",0,\"2G\",460,00,2B3C,4D5E,60,-70,9,1,2,3,4,5,6\r\n",
         {{&I::m_strPlmn, "460 00"}, {&I::m_strCell, "4D5E"}, {&I::m_strRrc, "0"}, {&I::m_strLac, "2B3C"},
          {&I::m_strDrx, "5"}, {&I::m_strTx, "N/A"}}},
        {"first matching line only", ParseServingCellReply,
         "+JENG: \"servingcell\",1\r\n" + std::string(kServing3G) + "\r\n",
         {{&I::m_strRrc, "1\r"}}},
        {"neighbour 3G", ParseNeighbourCellReply, std::string(kNeighbour3G) + "\r\n",
         {{&I::m_strNset, "2"}, {&I::m_strNsetRscp, "-85"}, {&I::m_strNsetEcio, "-10\r"}}},
        {"neighbour 2G changes nothing", ParseNeighbourCellReply,
         "+JENG: \"neighbourcell\",1,\"2G\",460,01,1A2B,0C3D4F,10700,2,-85,-10\r\n", {}},
        {"band mask", ParseBandReply, "\r\n+JCFG: \"band\",31\r\n\r\nOK\r\n",
         {{&I::m_strSupportBand, "GSM900 GSM1800 GSM850 GSM1900 WCDMA2100 \n"}}},
        {"band line without a value", ParseBandReply, "\r\n+JCFG: \"band\"\r\n", {}},
        {"current band", ParseGbandReply, "\r\n+JGBAND: 16\r\n", {{&I::m_strCurrentBand, "WCDMA2100 "}}},
        {"identities", ParseImsiReply, "+JENG: \"imsi\",356938035643809,460011234567890,0x12AB,0x34CD\r\n",
         {{&I::m_strImei, "356938035643809"}, {&I::m_strImsiP, "460011234567890"}, {&I::m_strTmsi, "0x12AB"},
          {&I::m_strPtmsi, "0x34CD\r"}}},
        {"short identity line", ParseImsiReply, "+JENG: \"imsi\",35693\r\n",
         {{&I::m_strImei, "35693\r"}}},
        {"states", ParseSktengReply, std::string(kSkteng) + "\r\n",
         {{&I::m_strNom, "PS&CS"}, {&I::m_strMmCause, "MM_IDLE"}, {&I::m_strMmCauseSub, "MM_NORMAL_SERVICE"},
          {&I::m_strGmmCause, "GMM_REGISTERED"}, {&I::m_strGmmCauseSub, "GMM_NORMAL_SERVICE"},
          {&I::m_strSmCause, "0"}, {&I::m_strRrcState, "RRC_STATE_CELL_DCH"}, {&I::m_strChanInfoDl, "10700"},
          {&I::m_strChanInfoUl, "9750"}, {&I::m_strBler, "0.5"}}},
        {"short states line", ParseSktengReply, "+JENG: \"skteng\",1,13\r\n",
         {{&I::m_strNom, "PS or CS"}, {&I::m_strMmCause, "MM_WAIT_FOR_RR_CONNECTION_LU"}}},
        {"states keyword in upper case is not found", ParseSktengReply, "+JENG: \"SKTENG\",0,19\r\n",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DebugScreenInfo got;
        // The result is 1 even in the rows where nothing is taken, so it doesn't tell whether a
        // value was found.
        EXPECT_EQ(row.reader(row.reply, &got), 1);
        // Starting from a default record gives the unlisted members their reset texts, so a row
        // needn't repeat them.
        DebugScreenInfo want;
        for (const auto& [field, value] : row.expect)
            want.*field = value;
        EXPECT_EQ(FormatDebugScreen(got), FormatDebugScreen(want));
    }
}

TEST(DebugScreenReaders, QuotesAndLineEnds)
{
    // A quoted text loses its quotes, and a text with just an opening quote stays whole. Three
    // quotes in a row also stay, and 12"x is cut to 12.
    const std::pair<const char*, const char*> quotes[] = {
        {"\"1234\"", "1234"}, {"\"\"\"", "\"\"\""}, {"\"12", "\"12"}, {"12\"x", "12"}, {"", ""}};
    for (const auto& [in, out] : quotes)
        EXPECT_EQ(StripQuotes(in), out) << in;
    // The cut is at whichever of CR and LF comes first, so "a\nb\rc" keeps only "a"; a text
    // without either is unchanged.
    EXPECT_EQ(TrimAtLineEnd("0.5\r\n"), "0.5");
    EXPECT_EQ(TrimAtLineEnd("a\nb\rc"), "a");
    EXPECT_EQ(TrimAtLineEnd("abc"), "abc");
}

TEST(DebugScreenReaders, FreshBlock)
{
    // The reset texts are of three kinds: "-", "N/A" and empty. RSCP and ECIO appear twice, first
    // for the serving cell and then, after NSET, for the neighbour cell, so their order is what
    // tells them apart.
    EXPECT_EQ(FormatDebugScreen(DebugScreenInfo()),
              "SUPPORT-BAND: -\nCURRENT-BAND: -\nPLMN: \nNOM: N/A\nLAC: -\nCell: -\nMM Cause: \nGMM Cause: \n"
              "MM Cause Sub: \nGMM Cause Sub: \nSM Cause: \nRRC state: \nChaninfo Ul: \nChaninfo Dl: \nDRX: -\n"
              "RRC: -\nRSSI: -\nTX: N/A\nASET: -\nRSCP: -\nECIO: -\nNSET: -\nRSCP: -\nECIO: -\nBLER: N/A\n"
              "IMEI: -\nIMSI_P: -\nTMSI: N/A\nPTMSI: N/A\nMSISDN: -\n");
}

// A UMTS module that answers every debug-screen query.
std::vector<ScenarioRow> DebugModule()
{
    // The commands are regular expressions, hence the escaped plus signs. The order of the rows
    // matters to StopsAtTheFirstFailure, which replaces the second one, AT+CIMI, by its index.
    return {
        {R"(AT\+GSN)", {"356938035643809"}, "OK", false, {}},
        {R"(AT\+CIMI)", {"460011234567890"}, "OK", false, {}},
        {R"(AT\+CNUM)", {"+CNUM: \"Own\",\"+8613800000001\",145"}, "OK", false, {}},
        {R"(AT\+JENG="SERVINGCELL")", {kServing3G}, "OK", false, {}},
        {R"(AT\+JENG="neighbourcell")", {kNeighbour3G}, "OK", false, {}},
        {R"(AT\+JCFG="BAND")", {"+JCFG: \"band\",1023"}, "OK", false, {}},
        {R"(AT\+jgband)", {"+JGBAND: 16"}, "OK", false, {}},
        {R"(AT\+JENG="imsi")", {"+JENG: \"imsi\",356938035643809,460011234567890,0x12AB,0x34CD"}, "OK", false, {}},
        {R"(AT\+JENG="SKTENG")", {kSkteng}, "OK", false, {}},
    };
}

TEST(DebugScreenRun, NineQueriesGiveTheBlock)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    // With echo on, replies begin with the command itself, which the readers have to cope with;
    // the IMEI must still be found.
    rig.sim->SetEcho(true);
    rig.sim->AddScenario(DebugModule());
    RunningFlag running{1};
    DebugScreenInfo info;
    // The result counts the completed queries, one for each row of DebugModule.
    EXPECT_EQ(RunDebugScreen(rig.channel, &running, &info), 9);
    // IMSI_P has no CR here although the AT+CIMI reader leaves one, because the "imsi" line is
    // read later and overwrites the value. DRX, the second ECIO and PTMSI keep their CR. Mask 1023
    // fills two lines, with a blank before each line feed.
    EXPECT_EQ(FormatDebugScreen(info),
              "SUPPORT-BAND: GSM900 GSM1800 GSM850 GSM1900 WCDMA2100 \nWCDMA1900 WCDMA850 WCDMA900 WCDMA800 Any \n"
              "CURRENT-BAND: WCDMA2100 \n"
              "PLMN: 460 01\nNOM: PS&CS\nLAC: 1A2B\nCell: 0C3D4E\nMM Cause: MM_IDLE\nGMM Cause: GMM_REGISTERED\n"
              "MM Cause Sub: MM_NORMAL_SERVICE\nGMM Cause Sub: GMM_NORMAL_SERVICE\nSM Cause: 0\n"
              "RRC state: RRC_STATE_CELL_DCH\nChaninfo Ul: 9750\nChaninfo Dl: 10700\nDRX: 7\r\nRRC: 2\nRSSI: -65\n"
              "TX: N/A\nASET: 1\nRSCP: -80\nECIO: -6\nNSET: 2\nRSCP: -85\nECIO: -10\r\nBLER: 0.5\n"
              "IMEI: 356938035643809\nIMSI_P: 460011234567890\nTMSI: 0x12AB\nPTMSI: 0x34CD\r\n"
              "MSISDN: +8613800000001\n");
}

TEST(DebugScreenRun, StopsAtTheFirstFailure)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    auto module = DebugModule();
    // The error takes the place of the IMSI reply, so the second query is the one that fails.
    module[1] = {R"(AT\+CIMI)", {}, "+CME ERROR: 10", false, {}};
    rig.sim->AddScenario(module);
    RunningFlag running{1};
    DebugScreenInfo info;
    // This marker shows whether a run clears values it never reaches.
    info.m_strPlmn = "earlier run";
    EXPECT_EQ(RunDebugScreen(rig.channel, &running, &info), 1);
    // The failing command is recorded as sent but isn't counted in the result of 1, and nothing
    // follows it.
    EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{"AT+GSN", "AT+CIMI"}));
    EXPECT_EQ(info.m_strImei, "356938035643809");
    EXPECT_EQ(info.m_strPlmn, "earlier run");
}

}  // namespace
}  // namespace corv
