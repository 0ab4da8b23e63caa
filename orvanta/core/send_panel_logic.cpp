/*
 * Computes what the send panel sends and shows, without touching a port or keeping state between
 * calls. Hex input goes through the hex view conversions, and their errors are returned unchanged.
 * SpecialCharLabel and SpecialCharByte split the list index into the same ranges, so a change to
 * the list must be made in both.
 */
#include "orvanta/core/send_panel_logic.h"

#include "orvanta/core/hex_view.h"

#include <array>

namespace corv {

namespace {

// These nine names fill indexes 26 to 34. kNak has to follow directly, so adding a name means
// moving kNak and kEsc too.
constexpr std::array<const char*, 9> kLowNames = {"NULL", "SOH", "STX", "ETX", "EOT",
                                                  "ENQ",  "ACK", "BEL", "BACKSPACE"};
constexpr int kLowFirst = 26;
constexpr int kNak = 35;
constexpr int kEsc = 36;

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

std::string SpecialCharLabel(int index)
{
    if (index >= 0 && index < kLowFirst)
        return std::string("CTRL+") + static_cast<char>('A' + index);
    if (index >= kLowFirst && index < kNak)
        return kLowNames[static_cast<std::size_t>(index - kLowFirst)];
    if (index == kNak)
        return "NAK";
    if (index == kEsc)
        return "ESC";
    return {};
}

std::uint8_t SpecialCharByte(int index)
{
    // Index 25, CTRL+Z, gives 0x1a.
    if (index >= 0 && index < kLowFirst)
        return static_cast<std::uint8_t>(index + 1);
    // Index 26 gives 0x00 and index 34 gives 0x08. Some bytes appear twice in the list: index 27
    // sends 0x01, just as index 0 does.
    if (index >= kLowFirst && index < kNak)
        return static_cast<std::uint8_t>(index - kLowFirst);
    if (index == kNak)
        return 0x15;
    if (index == kEsc)
        return 0x1b;
    return 0x00;
}

Result<SendOnceData> SendOncePayload(int mode, std::string_view field, bool withEnter, bool showSendData,
                                     int specialIndex)
{
    SendOnceData data;
    switch (mode) {
    case kSendModeText:
        data.bytes = std::string(field);
        if (withEnter)
            data.bytes += "\r\n";
        if (showSendData)
            data.shown = data.bytes;
        return data;
    case kSendModeHex: {
        std::string shown;
        // An empty field skips the decoder, so with withEnter set a bare CR LF is still sent.
        if (!field.empty()) {
            auto decoded = HexViewToBytes(field);
            if (!decoded)
                return decoded.error();
            data.bytes = AsString(decoded->bytes);
            shown = decoded->shown;
        }
        if (withEnter) {
            data.bytes += "\r\n";
            shown += "\r\n";
        }
        data.shown = shown;
        return data;
    }
    case kSendModeSpecial:
        // The count constructor makes a one-byte string even for 0x00. withEnter is not applied in
        // this mode.
        data.bytes = std::string(1, static_cast<char>(SpecialCharByte(specialIndex)));
        return data;
    default:
        // The caller gets empty bytes and no error, for unknown modes as well.
        return data;  // a file goes with its own button
    }
}

Result<std::string> CommandFieldToHex(std::string_view text)
{
    std::string out;
    if (!text.empty())
        TextToHexKeepStamps(text, &out);
    return out;
}

Result<std::string> CommandFieldToText(std::string_view hex)
{
    if (hex.empty())
        return std::string();
    auto text = HexViewToText(hex);
    if (!text)
        return text.error();
    return AsString(*text);
}

Result<std::string> PeriodicPayload(int mode, std::string_view field, bool withEnter)
{
    std::string payload;
    if (mode == kSendModeText) {
        // Only text mode takes the field as it is; every other mode value is decoded as hex.
        payload = std::string(field);
    } else if (!field.empty()) {
        auto text = HexViewToText(field);
        if (!text)
            return text.error();
        payload = AsString(*text);
    }
    if (withEnter)
        payload += "\r\n";
    return payload;
}

std::size_t FileSendPieceSize(int flowctrl, int portbuffer)
{
    // Flow control wins over the buffer setting: flowctrl 2 with portbuffer 4096 still gives 64.
    if (flowctrl == 2)
        return 64;
    // The sign is tested before the cast, because a negative value would turn into a huge size_t.
    return portbuffer > 0 ? static_cast<std::size_t>(portbuffer) : 2048;
}

std::string FileSizeLabel(std::uint64_t size) { return "(size: " + std::to_string(size) + " Bytes)"; }

std::string ProgressBytesText(std::uint64_t sent) { return std::to_string(sent) + " Bytes"; }

}  // namespace corv
