// What the send panel below the data display sends: the bytes of one send in each mode, the control
// characters of its list, the conversion of the command field between text and its hex view form, the
// payload of the periodic send and the piece size of a file send. No window here.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corv {

// m_nMode of the panel.
enum SendPanelMode { kSendModeText = 0, kSendModeHex = 1, kSendModeFile = 2, kSendModeSpecial = 3 };

// The special-character list: "CTRL+A" ... "CTRL+Z", then the names of 0x00 to 0x08, "NAK" and "ESC".
inline constexpr int kSpecialCharCount = 37;
inline constexpr int kSpecialCharInitial = 25;  // CTRL+Z
std::string SpecialCharLabel(int index);
// The byte of a list entry; no selection (or an index outside the list) sends 0x00.
std::uint8_t SpecialCharByte(int index);

struct SendOnceData {
    std::string bytes;                // exactly what goes to the port, 00 bytes included
    std::optional<std::string> shown; // the text shown as sent, when one is shown
};

// One send of the command field (text or hex) or of the chosen special character. Text is shown only when
// showsenddata asks for it; hex is always shown, each 00 byte as a blank; a special character never. Hex
// with a character that is not a hex digit is refused, naming it.
Result<SendOnceData> SendOncePayload(int mode, std::string_view field, bool withEnter, bool showSendData,
                                     int specialIndex);

// The command field on a switch of mode: plain text to its hex view form, and back. An empty field stays
// empty; hex that does not decode is refused and the field keeps its text.
Result<std::string> CommandFieldToHex(std::string_view text);
Result<std::string> CommandFieldToText(std::string_view hex);

// What each round of the periodic send writes and shows: the text, or the decoded hex (00 bytes kept).
Result<std::string> PeriodicPayload(int mode, std::string_view field, bool withEnter);

// Bytes per piece of a file send: 64 under software flow control (flowctrl 2), else portbuffer (2048
// when it is not positive).
std::size_t FileSendPieceSize(int flowctrl, int portbuffer);

// "(size: %ld Bytes)" of the chosen file, "%ld Bytes" of the progress bar.
std::string FileSizeLabel(std::uint64_t size);
std::string ProgressBytesText(std::uint64_t sent);

}  // namespace corv
