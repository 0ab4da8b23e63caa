/*
 * Decides, by message type and module family, what the SMS page shows, refuses and sends. Content
 * moves between text and hex through ConvertForInputMode, and CheckHexDataToText tells beforehand
 * whether the text would give back every digit. For a send, CheckTextToSend or CheckPduToSend
 * returns a message for the user or nothing. PrepareTextSend then builds the charset, body and
 * receiver; it reports no errors itself, so the check has to come first. The only state is the
 * ring of new-message indexes, which guards itself with a lock.
 */
#include "orvanta/messaging/sms/sms_page_logic.h"

#include "orvanta/messaging/sms/gsm_alphabet.h"
#include "orvanta/messaging/sms/sms_pdu.h"

#include "orvanta/messaging/sms/sms_text.h"
#include "orvanta/messaging/sms/string_convert.h"
#include "platform/utf.h"

#include <algorithm>
#include <cstdio>

namespace corv {
namespace {

using Ms = std::chrono::milliseconds;

// Such content has no text form: SetupForType turns the keyboard radio off for it and
// ConvertForInputMode returns it unchanged.
bool IsEightBit(int type, int family) { return type == kSmsTypeSecond && family == 0; }

// GSM, or IRA of families 1 and 2: text typed as it is sent.
bool IsPlainText(int type, int family) { return type == kSmsTypeGsm || (type == kSmsTypeSecond && family != 0); }

std::string WithoutBlanks(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// Hex content as it goes to the module: no blanks and no line ends.
std::string HexOnly(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            out += c;
    return out;
}

// Fills the first "%s" with the typed content and a further one with the converted content. What
// is put in is not scanned again, so a "%s" inside a user's message stays as typed.
std::string Note(const char* format, std::string_view typed, std::string_view converted)
{
    std::string f(format);
    std::string out;
    int arg = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == 's') {
            out += arg++ == 0 ? typed : converted;
            ++i;
        } else {
            out += f[i];
        }
    }
    return out;
}

}  // namespace

// The position in the list is the SmsType value, so the order has to match the enum.
std::vector<std::string> SmsTypeNames(int family)
{
    return {"GSM", family == 0 ? "8bit data" : "IRA", "UCS2", "PDU"};
}

SmsTypeSetup SetupForType(int type, int family)
{
    // Starts from the defaults of SmsTypeSetup (both radios usable, keyboard mode, no conversion);
    // the branches set only what differs.
    SmsTypeSetup s;
    s.hexCaption = "Hex data";
    if (type == kSmsTypeUcs2) {
        s.sample = "\xE4\xBD\xA0\xE5\xA5\xBD";  // the greeting "ni hao" in two Chinese characters
        s.hexCaption = "UCS2";
    } else if (type == kSmsTypePdu || IsEightBit(type, family)) {
        s.keyboardEnabled = false;
        s.inputMode = kSmsInputHex;
        s.conversionEnabled = true;
        s.sample = type == kSmsTypePdu ? "" : "68 65 6c 6c 6f ";
    } else {
        s.sample = "hello";
    }
    return s;
}

// newMode says where the content goes, not what it is now: content already in hex would be encoded
// a second time, its digits taken as characters. Call it only when the mode really changes. Any
// mode other than kSmsInputHex is taken as text.
std::string ConvertForInputMode(int type, int family, int newMode, std::string_view content)
{
    const bool plain = IsPlainText(type, family);
    if (!plain && type != kSmsTypeUcs2)
        return std::string(content);
    if (newMode == kSmsInputHex)
        return plain ? TextToHexPairs(content) : TextToUcs2Hex(content);
    // Line breaks in hex data are left out, as the send leaves them out.
    if (plain)
        return HexPairsToText(HexOnly(content));
    auto text = Ucs2HexToText(HexOnly(content));
    // Digits that Ucs2HexToText refuses become an empty text without an error. CheckHexDataToText
    // catches this, because an empty text does not give the digits back.
    return text ? *text : std::string();
}

std::optional<SmsContentCount> CountSmsContent(int type, int family, int inputMode, std::string_view content)
{
    (void)family;
    if (type == kSmsTypePdu)
        return std::nullopt;
    SmsContentCount c;
    // Counts UTF-16 units by way of their hex form, four digits each, so a character beyond U+FFFF
    // counts as two. In hex mode the digits are ASCII, and the same figure is the number of
    // characters typed.
    c.count = static_cast<int>(TextToUcs2Hex(content).size() / 4);
    if (type == kSmsTypeGsm) {
        // The GSM set takes two septets for a character of its extension table ("{", "}", "[", "]", "~", "\\",
        // "|", "^", the euro sign): the limit counts the septets the module is given, line ends as CR LF.
        if (inputMode == kSmsInputHex) {
            // The hex digits give the text's bytes; 320 digits hold 160 septets only while every character
            // takes one, so the text the digits stand for counts twice its septets.
            const int digits = c.count - static_cast<int>(std::count(content.begin(), content.end(), ' '));
            const int septets = static_cast<int>(GsmSeptetCount(HexPairsToText(HexOnly(content))));
            // "{}" given as "7B 7D" has 4 digits but needs 4 septets, so it counts max(4, 2 * 4) =
            // 8 of 320, the same share as 4 of 160 in keyboard mode. The digits win where a
            // character has more octets than septets: "C3 A9" is 4 digits for one septet.
            c.count = std::max(digits, 2 * septets);
            c.limit = 320;
        } else {
            // A typed "\n" goes out as CR LF and takes two septets: "a\nb" counts 4.
            c.count = static_cast<int>(GsmSeptetCount(WithCrLf(content)));
            c.limit = 160;
        }
    } else if (type == kSmsTypeUcs2) {
        // 70 units of four digits each make the 280.
        c.limit = inputMode == kSmsInputHex ? 280 : 70;
    } else if (inputMode == kSmsInputHex) {
        c.count -= static_cast<int>(std::count(content.begin(), content.end(), ' '));
        c.limit = 320;
    } else {
        c.limit = 160;
    }
    return c;
}

namespace {

// How the checks of hex content name it: "The PDU may hold ..., but it holds", "The hex data may hold ...,
// but they hold".
struct HexSubject {
    // The three strings are pieces of one sentence and must agree in number: "The PDU" with "it
    // holds" and "has", "The hex data" with "they hold" and "have".
    const char* name;
    const char* holds;
    const char* has;
    bool lineBreaks;  // line breaks are left out of the content, not refused
};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The digits of hex content without its blanks, or what is wrong with them: a character that is no hex digit
// (the hex filter lets pasted text through) or an odd number of digits, half an octet.
Result<std::string> HexDigitsOf(std::string_view content, const HexSubject& subject)
{
    std::string digits;
    for (char c : content) {
        // Without lineBreaks a CR, LF or tab falls through to the digit test and is refused there.
        if (c == ' ' || (subject.lineBreaks && (c == '\r' || c == '\n' || c == '\t')))
            continue;
        if (!IsHexDigit(c)) {
            std::string told = std::string(subject.name) + " may hold only hex digits, but " + subject.holds + " ";
            // What cannot be quoted is described: line ends, control characters, and bytes from
            // 0x80 up, which are only part of a UTF-8 character and would break the message. The
            // casts keep such bytes from comparing as negative where char is signed.
            if (c == '\r' || c == '\n') {
                told.append("a line break");
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                told.append("a control character");
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                told.append("a letter outside ASCII");
            } else {
                told.push_back('"');
                told.push_back(c);
                told.push_back('"');
            }
            told.push_back('.');
            return Error::Make(ErrorKind::Malformed, told);
        }
        digits += c;
    }
    if (digits.size() % 2 != 0)
        return Error::Make(ErrorKind::Malformed, std::string(subject.name) + " " + subject.has +
                                                     " an odd number of hex digits (" + std::to_string(digits.size()) +
                                                     "): every octet takes two.");
    return digits;
}

}  // namespace

// Content without a single digit passes, since it breaks none of the rules below.
std::optional<std::string> CheckHexData(int type, int family, std::string_view content)
{
    if (type == kSmsTypePdu)
        return std::nullopt;
    auto digits = HexDigitsOf(content, {"The hex data", "they hold", "have", true});
    if (!digits)
        return digits.error().text;
    // The number of digits is even by now, so this catches half a unit: "4F60 59" has 6 digits.
    if (type == kSmsTypeUcs2 && digits->size() % 4 != 0)
        return "The UCS2 hex data have " + std::to_string(digits->size()) +
               " hex digits: every character takes four (a UTF-16 unit).";
    // The octets of a text: an octet 00 would end it, and the octets after it would be lost.
    if (IsPlainText(type, family)) {
        // Steps by whole octets, so that zeros of two neighbours do not match: "10 01" passes. The
        // position told counts octets from 1.
        for (std::size_t i = 0; i < digits->size(); i += 2) {
            if (digits->compare(i, 2, "00") == 0)
                return "The hex data hold the octet 00 at position " + std::to_string(i / 2 + 1) +
                       ": it is no character of a text and would end it there.";
        }
    }
    return std::nullopt;
}

std::optional<std::string> CheckHexDataToText(int type, int family, std::string_view content)
{
    if (auto problem = CheckHexData(type, family, content))
        return problem;
    if (!IsPlainText(type, family) && type != kSmsTypeUcs2)
        return std::nullopt;  // its content stays hex
    // The digits may be typed in either case, while the conversion writes its own, so both sides
    // are compared in lower case.
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
        return text;
    };
    const std::string text = ConvertForInputMode(type, family, kSmsInputKeyboard, content);
    // The field shows UTF-8 text: bytes that are no character of it would not show.
    const bool wholeText = Utf16ToUtf8(Utf8ToUtf16(text)) == text;
    if (wholeText &&
        lower(HexOnly(ConvertForInputMode(type, family, kSmsInputHex, text))) == lower(HexOnly(content)))
        return std::nullopt;
    if (type == kSmsTypeUcs2)
        return std::string("The UCS2 hex data are no whole UTF-16 text: as text they would lose some of their digits.");
    return std::string("The hex data are no whole UTF-8 text: as text they would lose the octets that start no "
                       "character.");
}

std::optional<std::string> CheckPduToSend(std::string_view content)
{
    auto digits = HexDigitsOf(content, {"The PDU", "it holds", "has", false});
    if (!digits)
        return digits.error().text;
    const std::string& pdu = *digits;
    if (pdu.empty())
        return std::string("There is no PDU to send: type the PDU in hex, or build one with \"Conversion tool\".");
    // Success means that the SMSC field and the first octet are there, so the two stoul calls
    // below read hex digits inside the string and cannot throw.
    auto decoded = DecodeSmsPdu(pdu);
    if (!decoded) {
        std::string told = "The PDU is no complete SMS-SUBMIT: ";
        told.append(decoded.error().text);
        told.push_back('.');
        return told;
    }
    // The first octet after the SMSC field: its two low bits are the message type, 01 for SMS-SUBMIT.
    const std::size_t smscOctets = std::stoul(pdu.substr(0, 2), nullptr, 16);
    // The decoder accepts an SMS-DELIVER too, so the type needs its own test. With the SMSC field
    // "00" the octet is at offset 2, and 0x11 & 0x03 gives 1; an SMSC length of 7 moves it to
    // offset 2 * 8 = 16.
    if ((std::stoul(pdu.substr(2 * (smscOctets + 1), 2), nullptr, 16) & 0x03) != 0x01)
        return std::string("The PDU is no SMS-SUBMIT: the message type in its first octet after the SMSC field "
                           "must be 01.");
    return std::nullopt;
}

std::optional<std::string> CheckTextToSend(int type, int family, int inputMode, std::string_view content)
{
    if (inputMode == kSmsInputHex) {
        if (auto problem = CheckHexData(type, family, content))
            return problem;
    }
    // The other types are not bound to a 7-bit set, so nothing more is asked of them.
    if (!IsPlainText(type, family))
        return std::nullopt;
    const std::string body = inputMode == kSmsInputHex ? HexPairsToText(HexOnly(content)) : std::string(content);
    const char* const set = type == kSmsTypeGsm ? "the GSM 7-bit alphabet" : "it";
    const char* const told = type == kSmsTypeGsm
                                 ? "The text of the type \"GSM\" may hold only characters of the GSM 7-bit alphabet"
                                 : "The text of the type \"IRA\" may hold only characters of the 7-bit IRA set (ASCII)";
    // Hex data are the bytes of the text in UTF-8: a byte that starts no character there is named as it was
    // given.
    std::size_t position = 0;
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t start = i;
        ++position;
        // DecodeUtf8 moves i past what it read. A replacement character that used up one byte
        // marks a byte that starts no character; a U+FFFD really present in the text takes three
        // bytes and is left to the alphabet tests below. The position counts characters, not
        // bytes.
        if (DecodeUtf8(body, i) == kReplacementChar && i - start == 1) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(body[start])));
            return std::string(told) + ", but its byte " + byte + " at position " + std::to_string(position) +
                   " has no code in " + set + ".";
        }
    }
    if (type == kSmsTypeGsm) {
        // Only whole UTF-8 gets this far, so an error here names a real character.
        auto septets = TextToGsmSeptets(body);
        if (septets)
            return std::nullopt;
        return "The text of the type \"GSM\" may hold only characters of the GSM 7-bit alphabet, but its " +
               septets.error().text + ". Choose the type \"UCS2\" for it.";
    }
    const std::u16string units = Utf8ToUtf16(body);
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] < 0x80)
            continue;
        // The bound is tested before the look ahead, so a high surrogate at the very end is taken
        // as a single unit.
        const bool pair = units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size() &&
                          units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        const unsigned cp = pair ? 0x10000 + ((unsigned(units[i]) - 0xD800) << 10) + (units[i + 1] - 0xDC00)
                                 : unsigned(units[i]);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", cp);
        std::size_t position = 1;
        for (std::size_t k = 0; k < i; ++k)
            if (units[k] < 0xDC00 || units[k] >= 0xE000)
                ++position;
        return "The text of the type \"IRA\" may hold only characters of the 7-bit IRA set (ASCII), but its "
               "character \"" + Utf16ToUtf8(units.substr(i, pair ? 2 : 1)) + "\" (" + code + ") at position " +
               std::to_string(position) + " has no code in it. Choose the type \"UCS2\" for it.";
    }
    return std::nullopt;
}

// An empty number passes because the loop finds nothing to refuse; a caller that needs a receiver
// has to test for that itself. Blanks are refused.
bool IsValidNumber(std::string_view number)
{
    for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c >= '0' && c <= '9')
            continue;
        if (c == '+' && number.front() == '+')
            continue;
        return false;
    }
    return true;
}

// The ring keeps m_nNewTail equal to (m_nNewHead + m_nNewCount) % kCapacity, so slot 0 follows
// slot 49; a change to one of the three must keep that true. An index that is already pending is
// stored again.
bool SmsNewIndexRing::Push(int index)
{
    if (index < 0)
        return false;
    std::lock_guard lock(m_lock);
    // A full ring drops the new index, so one still waiting is not overwritten.
    if (m_nNewCount >= kCapacity)
        return false;
    m_anNewIndex[m_nNewTail] = index;
    m_nNewTail = (m_nNewTail + 1) % kCapacity;
    ++m_nNewCount;
    return true;
}

// Empties the ring under one lock: an index pushed meanwhile from another thread is either in this
// result or waits for the next call.
std::vector<int> SmsNewIndexRing::PopAll()
{
    std::lock_guard lock(m_lock);
    std::vector<int> out;
    out.reserve(m_nNewCount);
    while (m_nNewCount > 0) {
        out.push_back(m_anNewIndex[m_nNewHead]);
        m_nNewHead = (m_nNewHead + 1) % kCapacity;
        --m_nNewCount;
    }
    return out;
}

// Copies without moving the head, so a later PopAll still returns these indexes. With the head at
// 48 and three pending, the slots read are 48, 49 and 0.
std::vector<int> SmsNewIndexRing::Pending() const
{
    std::lock_guard lock(m_lock);
    std::vector<int> out;
    for (std::size_t i = 0; i < m_nNewCount; ++i)
        out.push_back(m_anNewIndex[(m_nNewHead + i) % kCapacity]);
    return out;
}

std::string WithCrLf(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks back in the input, not the output, so "\n\n" becomes two CR LF pairs while "\r\n"
        // stays as it is. A CR alone gets no LF.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

TextSendPlan PrepareTextSend(int type, int family, int inputMode, std::string_view content, std::string_view receiver)
{
    TextSendPlan p;
    // The last value is the data coding scheme: 0 is the default alphabet, and the branches below
    // put 4 for 8-bit data or 8 for UCS2.
    p.csmp = "AT+CSMP=17,167,0,0";
    p.receiver = WithoutBlanks(receiver);
    const std::string typed = inputMode == kSmsInputHex ? std::string(content) : WithCrLf(content);
    if (type == kSmsTypeUcs2) {
        p.charset = "UCS2";
        if (inputMode == kSmsInputHex) {
            p.body = HexOnly(content);
        } else {
            p.body = WithoutBlanks(TextToUcs2Hex(typed));
            p.note = Note("the UCS2 code string of \"%s\" is \"%s\"", typed, p.body);
        }
        // Scheme 8 is chosen only when HasNonAsciiUnit finds such a unit; otherwise 0 stays,
        // although the body is UCS2 hex in both cases.
        if (HasNonAsciiUnit(p.body))
            p.csmp = "AT+CSMP=17,167,0,8";
        p.receiver = WithoutBlanks(TextToUcs2Hex(receiver));
    } else if (IsEightBit(type, family)) {
        p.charset = "HEX";
        p.body = HexOnly(content);
        p.csmp = "AT+CSMP=17,167,0,4";
        p.receiver = WithoutBlanks(NumberToHexPairs(receiver));
    } else {
        p.charset = type == kSmsTypeGsm ? "GSM" : "IRA";
        if (inputMode == kSmsInputHex) {
            p.body = HexPairsToText(HexOnly(content));
            p.note = Note(type == kSmsTypeGsm ? "GSM7 code string of \"%s\" is \"%s\""
                                              : "the IRA code string of \"%s\" is \"%s\"",
                          content, p.body);
        } else {
            p.body = typed;
        }
        // The module takes the text in the character set just selected: in "GSM" each character is its septet
        // (ESC and a code for the extension table), not its UTF-8 bytes. IRA is ASCII, which the text already
        // is once it has passed CheckTextToSend.
        if (type == kSmsTypeGsm) {
            auto septets = TextToGsmSeptets(p.body);
            // Septet 0 is "@", so the body may hold zero bytes: go by its length, not by a
            // terminator. "{" becomes the two bytes 1B 28. When the conversion fails, the UTF-8
            // text stays in place.
            if (septets)
                p.body.assign(septets->begin(), septets->end());
        }
    }
    return p;
}

// The length is that of the body as sent. UCS2 text counts its hex digits, so 125 units make 500
// and get 20 seconds.
std::chrono::milliseconds CtrlZTimeout(std::size_t bodyLength)
{
    if (bodyLength < 500)
        return Ms{10000};
    if (bodyLength < 1000)
        return Ms{20000};
    return Ms{30000};
}

bool ReadInPduMode(bool pduChecked, int type)
{
    return pduChecked || type == kSmsTypePdu;
}

std::string ReadCharsetCommand(SmsReadKind kind, int type, int family)
{
    std::string charset = "GSM";
    if (type == kSmsTypeUcs2) {
        charset = "UCS2";
    } else if (type == kSmsTypeSecond) {
        // For item 1, new messages are read in HEX whatever the family. Otherwise family 0 stays
        // with HEX, and family 2 lists all in GSM but reads one in IRA.
        if (family == 0 || kind == SmsReadKind::New)
            charset = "HEX";
        else if (kind == SmsReadKind::All && family == 2)
            charset = "GSM";
        else
            charset = "IRA";
    }
    return "AT+CSCS=\"" + charset + "\"";
}

bool ReadShowsHeaderValues(SmsReadKind kind, int type, int family)
{
    if (type == kSmsTypeGsm)
        return true;
    return kind != SmsReadKind::New && type == kSmsTypeSecond && family == 1;
}

std::string ReadAllCommand(bool pduMode, int family)
{
    // The status filter is a number in PDU mode and a quoted word in text mode; 4 and "ALL" select
    // the same messages. Only family 0 gets the second parameter.
    if (pduMode)
        return family == 0 ? "AT+CMGL=4,1" : "AT+CMGL=4";
    return family == 0 ? "AT+CMGL=\"ALL\",1" : "AT+CMGL=\"ALL\"";
}

DeleteAllStep DeleteAllCommand(int family, int subtype)
{
    if (family == 1 && (subtype == 0 || subtype == 1))
        return {"/* Use AT+JMGDA=6 to delete all messages */", "AT+JMGDA=6", Ms{20000}};
    // With the delete flag 4 the module ignores the index, so the 1 only fills its place.
    return {"/* Use AT+CMGD=1,4 to delete all messages */", "AT+CMGD=1,4", Ms{family == 1 ? 20000 : 10000}};
}

std::optional<int> ParseDeleteIndex(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Stops long before a row of digits could overflow; the value is far above 500 by then and
        // is refused below.
        if (value > 100000)
            break;
    }
    if (negative)
        value = -value;
    // "-0" gives 0 and passes, "-5" is refused, and "12abc" gives 12, since reading stops at the
    // first character that is no digit.
    if (value < 0 || value > 500)
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace corv
