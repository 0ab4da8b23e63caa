// The debug screen: nine queries (identity and the module's engineering commands) read into a record of
// thirty texts, shown as a thirty-line text block.
//
// The readers take the whole text a query gathered (echo and final result included) and write only the
// record fields their line carries: a reply without the line, or a line too short for a field, leaves that
// field as it was. Fields keep the texts of earlier runs until a reply replaces them.
#pragma once

#include "orvanta/core/send_and_wait.h"

#include <string>
#include <string_view>

namespace corv {

struct DebugScreenInfo {
    std::string m_strSupportBand;
    std::string m_strCurrentBand;
    std::string m_strPlmn;
    std::string m_strNom;
    std::string m_strLac;
    std::string m_strCell;
    std::string m_strMmCause;
    std::string m_strGmmCause;
    std::string m_strMmCauseSub;
    std::string m_strGmmCauseSub;
    std::string m_strSmCause;
    std::string m_strRrcState;
    std::string m_strChanInfoUl;
    std::string m_strChanInfoDl;
    std::string m_strDrx;
    std::string m_strRrc;
    std::string m_strRssi;
    std::string m_strTx;
    std::string m_strAset;
    std::string m_strRscp;
    std::string m_strEcio;
    std::string m_strNset;
    std::string m_strNsetRscp;
    std::string m_strNsetEcio;
    std::string m_strBler;
    std::string m_strImei;
    std::string m_strImsiP;
    std::string m_strTmsi;
    std::string m_strPtmsi;
    std::string m_strMsisdn;

    DebugScreenInfo() { Reset(); }
    // The initial texts; the eight state and channel fields keep theirs.
    void Reset();
};

// The thirty lines "<label><text>\n".
std::string FormatDebugScreen(const DebugScreenInfo& info);

// The text from the first character that is not a double quote up to the next double quote; the whole text
// when it is all quotes or no quote follows.
std::string StripQuotes(std::string_view text);
// The text before its first CR, and of that the text before its first LF.
std::string TrimAtLineEnd(std::string_view text);

// Readers of the nine queries; each returns 1 (the reply is always accepted).
int ParseGsnReply(const std::string& reply, DebugScreenInfo* info);
int ParseCimiReply(const std::string& reply, DebugScreenInfo* info);
int ParseCnumReply(const std::string& reply, DebugScreenInfo* info);
int ParseServingCellReply(const std::string& reply, DebugScreenInfo* info);
int ParseNeighbourCellReply(const std::string& reply, DebugScreenInfo* info);
int ParseBandReply(const std::string& reply, DebugScreenInfo* info);
int ParseGbandReply(const std::string& reply, DebugScreenInfo* info);
int ParseImsiReply(const std::string& reply, DebugScreenInfo* info);
int ParseSktengReply(const std::string& reply, DebugScreenInfo* info);

struct DebugScreenStep {
    const char* command;
    int (*reader)(const std::string& reply, DebugScreenInfo* info);
    int pauseMs;  // after a successful step
};
// "AT+GSN", "AT+CIMI", "AT+CNUM", then the six engineering queries.
extern const DebugScreenStep kDebugScreenSteps[9];

// Runs the steps in order (3000 ms each, "OK" / "ERROR"), reading into *info, and stops at the first step
// that does not end with OK. Returns how many steps succeeded.
int RunDebugScreen(AtChannel& channel, const RunningFlag* running, DebugScreenInfo* info);

}  // namespace corv
