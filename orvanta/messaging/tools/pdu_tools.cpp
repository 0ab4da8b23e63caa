#include "orvanta/messaging/tools/pdu_tools.h"

#include "orvanta/core/display_text.h"
#include "orvanta/messaging/sms/gsm_alphabet.h"
#include "orvanta/messaging/sms/sms_pdu.h"
#include "orvanta/messaging/sms/string_convert.h"
#include "platform/utf.h"

#include <cstdio>

namespace corv {
namespace {

// The number's digits without the "+" that marks an international number.
std::string_view Digits(std::string_view number)
{
    return !number.empty() && number.front() == '+' ? number.substr(1) : number;
}

}  // namespace

std::string HexTransText(std::string_view text, bool ucs2)
{
    if (ucs2)
        return ToUcs2HexText(text);
    std::string hex;
    char digits[4];
    for (unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02x ", c);
        hex += digits;
    }
    return hex;
}

Result<std::string> GeneratePduText(std::string smsc, std::string recipient, std::string_view text, PduCoding coding)
{
    // A leading "+" stays: the codec writes the number as international (type 0x91), as the SMS page does.
    if (Digits(smsc).empty())
        return Error::Make(ErrorKind::InvalidArgument, "Please input the right number of SMSC!");
    if (Digits(recipient).empty())
        return Error::Make(ErrorKind::InvalidArgument, "Please input the right number of receiver!");
    SmsPduParam param;
    param.Sca = smsc;
    param.Tpa = recipient;
    param.TpUd = std::string(text);
    switch (coding) {
    case PduCoding::SevenBit:
        // One message holds 160 septets, and a character of the alphabet's extension table takes two.
        if (GsmSeptetCount(text) > 160)
            return Error::Make(ErrorKind::InvalidArgument, "Input data can't be more than 160");
        param.TpDcs = 0;
        break;
    case PduCoding::EightBit:
        if (text.size() > 140)
            return Error::Make(ErrorKind::InvalidArgument, "Input data can't be more than 140");
        param.TpDcs = 4;
        break;
    case PduCoding::Ucs2:
        if (ToUcs2HexText(text).size() > 280)
            return Error::Make(ErrorKind::InvalidArgument, "Input data can't be more than 70");
        param.TpDcs = 8;
        break;
    }
    return EncodeSmsPdu(param);
}

std::optional<std::string> ParseCscaReply(const std::string& reply)
{
    std::size_t at = reply.find("+CSCA:");
    if (at == std::string::npos)
        return std::nullopt;
    // The number is quoted on the +CSCA: line itself; quotes that only close on a later line hold no number.
    const std::string line = reply.substr(at, reply.find_first_of("\r\n", at) - at);
    std::size_t open = line.find('"');
    if (open == std::string::npos)
        return std::nullopt;
    std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    // A '+' belongs only in front of an international number; any other is dropped.
    std::string number;
    for (std::size_t i = open + 1; i < close; ++i)
        if (line[i] != '+' || i == open + 1)
            number += line[i];
    return number;
}

Result<std::string> QuerySmscNumber(AtChannel& channel, const RunningFlag* running, const DisplayTextFn& display)
{
    auto note = [&](std::string_view text) {
        if (display)
            display(DISPLAY_NOTE, text);
        else
            DisplayText(DISPLAY_NOTE, text);
    };
    const auto fail = Error::Make(ErrorKind::Malformed, "Fail to get SMSC number!");
    note("/* Use character type of GSM */");
    std::string ignored;
    if (channel.SendAndWait(running, "AT+CSCS=\"GSM\"", &ignored, "OK", "ERROR", std::chrono::milliseconds(3000)) !=
        SAW_OK)
        return fail;
    note("/* Get SMSC number */");
    std::string reply;
    if (channel.SendAndWait(running, "AT+CSCA?", &reply, "OK", "ERROR", std::chrono::milliseconds(5000)) != SAW_OK)
        return fail;
    auto number = ParseCscaReply(reply);
    if (!number)
        return fail;
    return *number;
}

}  // namespace corv
