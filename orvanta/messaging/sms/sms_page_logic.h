// What the SMS page decides before any command goes out: the message types and input modes, the content
// limit, the receiver check, the ring of new-message indexes, the preparation of a text-mode send and the
// commands that the send, read and delete tasks choose by type and module family. Pure; no wx, no port.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// Items of the type combo, in order. Item 1 is "8bit data" for module family 0 and "IRA" for the others.
enum SmsType { kSmsTypeGsm = 0, kSmsTypeSecond = 1, kSmsTypeUcs2 = 2, kSmsTypePdu = 3 };
// The input modes of the content box.
// The third mode, "HEX string", belongs to a radio button that stays hidden: no user selects it.
enum SmsInputMode { kSmsInputKeyboard = 0, kSmsInputHex = 1, kSmsInputHexString = 2 };

// The item texts of the type combo for a module family.
std::vector<std::string> SmsTypeNames(int family);

// How the input controls look for a type: which radios can be used, the mode, the sample content, the
// caption of the hex radio.
struct SmsTypeSetup {
    bool keyboardEnabled = true;
    bool hexEnabled = true;
    int inputMode = kSmsInputKeyboard;
    bool conversionEnabled = false;
    std::string sample;   // empty for the PDU type: its sample is built from the numbers
    std::string hexCaption;
};
SmsTypeSetup SetupForType(int type, int family);

// The content after an input-mode change: text to hex and back for GSM, IRA and UCS2; other types keep
// their content.
std::string ConvertForInputMode(int type, int family, int newMode, std::string_view content);

// The count and limit of the content for its type and input mode; nothing for the PDU type, which has no
// limit. Characters are UTF-16 units, for the type "GSM" the septets of its alphabet; in hex data mode the
// blanks are not counted.
struct SmsContentCount {
    int count = 0;
    int limit = 0;
    bool Over() const { return count > limit; }
};
std::optional<SmsContentCount> CountSmsContent(int type, int family, int inputMode, std::string_view content);

// What is wrong with the PDU type's content before it is sent (blanks are not part of it): nothing to send,
// a character that is no hex digit (the hex filter lets pasted text through), an odd number of digits, or a
// PDU that is no complete SMS-SUBMIT. Nothing when it can go to the module.
std::optional<std::string> CheckPduToSend(std::string_view content);
// What keeps the content of a type other than PDU in hex data mode from being whole octets of its type
// (blanks and line breaks are not part of it): a character that is no hex digit, an odd number of digits, for
// the type "UCS2" digits that are not whole UTF-16 units of four, for the types "GSM" and "IRA" an octet 00
// (no character of a text). Nothing when every octet is whole.
std::optional<std::string> CheckHexData(int type, int family, std::string_view content);
// What keeps the content in hex data mode from going back to Keyboard mode whole: CheckHexData, or octets that
// give no text of the type whole (a byte that starts no UTF-8 character would not show, UCS2 units hold half of
// a pair). Nothing when the text gives back every digit, or for a type whose content stays hex.
std::optional<std::string> CheckHexDataToText(int type, int family, std::string_view content);
// What keeps a message of a type other than PDU from going out: in hex data mode content that is no whole
// octets (CheckHexData); for the types "GSM" and "IRA" a character that the GSM 7-bit alphabet (type "GSM") or
// IRA (type "IRA", which is 7-bit ASCII) has no code for, named with its code and position (typed, or given in
// hex; a byte given in hex that starts no UTF-8 character as that byte, "0xE9"). Nothing when it can go.
std::optional<std::string> CheckTextToSend(int type, int family, int inputMode, std::string_view content);

// Digits and "+", and a "+" only when the number starts with one. An empty number passes.
bool IsValidNumber(std::string_view number);

// Up to 50 storage indexes announced by new-message notices, oldest first; more are dropped. Any thread.
class SmsNewIndexRing {
public:
    static constexpr std::size_t kCapacity = 50;
    // False when the index was dropped (ring full, or a negative index).
    bool Push(int index);
    // Moves every pending index out, oldest first.
    std::vector<int> PopAll();
    std::vector<int> Pending() const;

private:
    mutable std::mutex m_lock;
    std::array<int, kCapacity> m_anNewIndex{};
    std::size_t m_nNewHead = 0;
    std::size_t m_nNewTail = 0;
    std::size_t m_nNewCount = 0;
};

// A text-mode send prepared from the page's values.
struct TextSendPlan {
    std::string charset;   // for AT+CSCS
    std::string body;      // what goes after the prompt
    std::string csmp;      // the whole AT+CSMP command
    std::string receiver;  // the number as AT+CMGS gets it, blanks removed
    std::string note;      // the conversion note, empty when the content goes as typed
};
TextSendPlan PrepareTextSend(int type, int family, int inputMode, std::string_view content, std::string_view receiver);

// How long the module may take to answer Ctrl+Z after a text-mode body of this many characters.
std::chrono::milliseconds CtrlZTimeout(std::size_t bodyLength);

// Line ends of the content box ("\n", or a CR LF already) as the CR LF pairs that go to the module.
std::string WithCrLf(std::string_view text);

// The read tasks and what they choose by type and module family.
enum class SmsReadKind { One, New, All };
// PDU mode when the "PDU" read mode is checked or the type is PDU.
bool ReadInPduMode(bool pduChecked, int type);
// The AT+CSCS command of a text-mode read.
std::string ReadCharsetCommand(SmsReadKind kind, int type, int family);
// Whether a text-mode read shows the header values (AT+CSDH=1 before, AT+CSDH=0 after).
bool ReadShowsHeaderValues(SmsReadKind kind, int type, int family);
// The listing command of "Read all".
std::string ReadAllCommand(bool pduMode, int family);

// The delete-all step by module family and subtype.
struct DeleteAllStep {
    std::string comment;
    std::string command;
    std::chrono::milliseconds timeout;
};
DeleteAllStep DeleteAllCommand(int family, int subtype);

// The storage index typed for Delete: from 0 to 500, as the number the command carries. Text that is no
// number reads as 0, as the page always took it.
std::optional<int> ParseDeleteIndex(std::string_view text);

}  // namespace corv
