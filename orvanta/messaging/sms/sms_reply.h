// The module's replies to the SMS read commands taken apart: "+CMGR:" (one message) and "+CMGL:" (the
// listing) in text mode and PDU mode, and the used count of "+CPMS:".
//
// Reply shapes (3GPP TS 27.005), verbose result codes:
//   text  +CMGR: <stat>,<oa>,[<alpha>],<scts>[,<tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>]<CR><LF><data>
//         +CMGR: <stat>,<da>,[<alpha>][,<toda>,<fo>,<pid>,<dcs>,[<vp>],<sca>,<tosca>,<length>]<CR><LF><data>
//         +CMGL: <index>,<stat>,<oa/da>,[<alpha>],[<scts>][,<tooa/toda>,<length>]<CR><LF><data>
//   PDU   +CMGR: <stat>,[<alpha>],<length><CR><LF><pdu>
//         +CMGL: <index>,<stat>,[<alpha>],<length><CR><LF><pdu>
// followed by <CR><LF><CR><LF>OK<CR><LF>. Fields are split with their quotes in mind (the time stamp holds a
// comma). A message text may hold line breaks and lines such as "OK" or "ERROR": when the header carries
// <length> the text is taken by it; otherwise the final result is the line after the empty line that closes
// the text. Nothing here stops at a result word inside a message.
#pragma once

#include "orvanta/core/reply_classifier.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// One message as the list and the read dialog show it.
struct SmsMessageRow {
    std::string index;
    std::string time;
    std::string addresser;
    std::string status;
    std::string content;
    bool operator==(const SmsMessageRow&) const = default;
};

// How a read was set up, which decides how its reply reads.
struct SmsReplyFormat {
    bool pduMode = false;
    // The character set of a text-mode read ("GSM", "IRA", "HEX", "UCS2"): "HEX" and "UCS2" numbers come as
    // hex and are decoded; in "GSM" the number and the text come as the codes of the GSM 7-bit alphabet, one
    // byte each (ESC before a code of its extension table), and are decoded from them; in "UCS2" the text comes
    // as hex UTF-16 units and is decoded when it is whole units.
    std::string charset = "GSM";
    // AT+CSDH=1 was sent: the header carries <length>, which bounds the text when it counts characters
    // (character sets "GSM" and "IRA").
    bool headerValues = false;
};

// "0" "REC UNREAD", "1" "REC READ", "2" "STO UNSENT", "3" "STO SENT", anything else "ALL".
std::string PduStatusName(std::string_view digit);

// Whether the gathered reply to `command` (AT+CMGR=<n>) is complete, and how it ended.
ReplyCheck CheckCmgrReply(std::string_view gathered, std::string_view command, const SmsReplyFormat& format);

// The message of a complete +CMGR reply; nothing when the reply holds no "+CMGR:" header. The index is the
// one that was read.
std::optional<SmsMessageRow> ParseCmgrReply(std::string_view gathered, std::string_view command, int index,
                                            const SmsReplyFormat& format);

// Collects a +CMGL listing as it arrives and hands out each entry once it is whole.
class CmglCollector {
public:
    CmglCollector(std::string command, SmsReplyFormat format);
    // Appends received text; returns the entries that it completed.
    std::vector<SmsMessageRow> Feed(std::string_view text);
    // The final result came: OK, or an error.
    bool Finished() const { return m_state != ReplyState::Incomplete; }
    ReplyState Result() const { return m_state; }

private:
    bool TakeOne(std::vector<SmsMessageRow>& out);

    std::string m_command;
    SmsReplyFormat m_format;
    std::string m_text;
    ReplyState m_state = ReplyState::Incomplete;
};

// The number of used messages in the first storage of a "+CPMS:" reply; nothing without one.
std::optional<int> ParseCpmsUsed(std::string_view gathered);

}  // namespace corv
