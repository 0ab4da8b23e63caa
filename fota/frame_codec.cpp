/*
 * Builds the request frames and searches received bytes for a reply. Requests are put together in
 * order: start, payload, then a CRC over what is already in the frame. Reply parsers share one
 * scan, which judges the first header with the expected code, and then turn its outcome into a
 * status or a negative result. ReplyNeedsMore runs the same scan to tell a reader whether further
 * bytes could still change that outcome.
 */
#include "fota/frame_codec.h"

#include "fota/crc16.h"

#include <cstdio>

namespace corv::fota {

namespace {

// What a scan for one reply found, before each parser maps it onto its results.
enum class Scan { Short, NoHeader, BadLength, Incomplete, BadCrc, Found };

struct ScanResult {
    Scan scan = Scan::Short;
    const std::uint8_t* payload = nullptr;  // when Found
};

// The first matching header decides: a wrong length or CRC there ends the scan, even if a good
// frame follows. A found payload points into `bytes`, so it is valid only as long as the caller's
// buffer.
ScanResult ScanReply(std::span<const std::uint8_t> bytes, std::uint8_t code, std::size_t fixedLength)
{
    const std::size_t count = bytes.size();
    if (count <= 5)
        return {Scan::Short};
    // Five bytes must remain, because the checks read up to the length field at i + 4.
    for (std::size_t i = 0; i + 5 <= count; ++i) {
        if (bytes[i] != FRAME_HEAD || bytes[i + 1] != 0x00 || bytes[i + 2] != code)
            continue;
        std::size_t length = (std::size_t{bytes[i + 3]} << 8) | bytes[i + 4];
        if (length != fixedLength)
            return {Scan::BadLength};
        // Tested before the CRC is read, which keeps the reads below in bounds: a 4-byte payload
        // needs 11 bytes from i on.
        if (i + FRAME_OVERHEAD + length > count)
            return {Scan::Incomplete};
        std::uint16_t crc = Crc16Xmodem(&bytes[i + 1], 4 + length);
        std::uint16_t stored = static_cast<std::uint16_t>((bytes[i + 5 + length] << 8) | bytes[i + 6 + length]);
        if (crc != stored)
            return {Scan::BadCrc};
        return {Scan::Found, &bytes[i + 5]};
    }
    return {Scan::NoHeader};
}

// Reads two bytes unchecked; the fixed reply lengths of 2, 4 and 6 guarantee them. 00 02 gives
// STATUS_FLASH_WRONG.
int Status(const std::uint8_t* payload) { return (payload[0] << 8) | payload[1]; }

// The common mapping of the data, end and run parsers.
int CommonResult(Scan scan)
{
    switch (scan) {
    case Scan::Short: return PARSE_READ_DATA_LENGTH_LESS;
    case Scan::NoHeader: return PARSE_NO_REPLY_HEADER;
    case Scan::BadLength: return PARSE_USEFUL_DATA_LENGTH_LESS;
    case Scan::Incomplete: return PARSE_USEFUL_DATA_LOST;
    case Scan::BadCrc: return PARSE_CHECKSUM_ERROR;
    case Scan::Found: break;
    }
    return PARSE_NO_REPLY_HEADER;
}

// `length` counts the payload alone and must fit in 16 bits, since higher bits are dropped.
void AppendFrameStart(std::vector<std::uint8_t>& frame, std::uint8_t code, std::size_t length)
{
    frame.push_back(FRAME_HEAD);
    frame.push_back(0x00);
    frame.push_back(code);
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length));
}

// Call it last, on a frame whose first byte is the head: it covers everything after that byte, and
// anything appended later would be left out.
void AppendCrc(std::vector<std::uint8_t>& frame)
{
    std::uint16_t crc = Crc16Xmodem(frame.data() + 1, frame.size() - 1);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc));
}

std::vector<std::uint8_t> EmptyRequest(std::uint8_t code)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(FRAME_OVERHEAD);
    AppendFrameStart(frame, code, 0);
    AppendCrc(frame);
    return frame;
}

}  // namespace

std::string ParseResultText(int result)
{
    switch (result) {
    case STATUS_SUCCESS: return {};
    case STATUS_FLASH_WRONG: return "[State Error:2 Flash Wrong]";
    case PARSE_READ_DATA_LENGTH_LESS: return "[Read Data Length Less]";
    case PARSE_USEFUL_DATA_LENGTH_LESS: return "[Useful Data Length Less]";
    case PARSE_USEFUL_DATA_LOST: return "[Useful Data Lost]";
    case PARSE_CHECKSUM_ERROR: return "[Checksum Error]";
    case PARSE_READ_NO_DATA: return "[Read No Data]";
    case PARSE_NO_REPLY_HEADER: return "[No Reply Header]";
    default: break;
    }
    // The longest int takes 11 characters, making 25 with the fixed text, so 32 is enough.
    char text[32];
    std::snprintf(text, sizeof text, "[State Error:%d]", result);
    return text;
}

std::uint16_t CFrameCodec::Crc16(const std::uint8_t* bytes, int count)
{
    // A negative count would become a huge size in the cast below.
    if (count <= 0)
        return 0;
    return Crc16Xmodem(bytes, static_cast<std::size_t>(count));
}

std::vector<std::uint8_t> CFrameCodec::BuildDlBegin(const VersionBytes& version)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(FRAME_OVERHEAD + version.size());
    AppendFrameStart(frame, CMD_DL_BEGIN, version.size());
    frame.insert(frame.end(), version.begin(), version.end());
    AppendCrc(frame);
    return frame;
}

// `data` must not point into `frame`, which is cleared and refilled first. The token counts as
// payload: 8192 data bytes give a length of 8196, sent as 20 04.
void CFrameCodec::BuildDlData(std::uint32_t token, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& frame)
{
    // The length field is 16 bits: the largest block is 8 KB, far below it.
    frame.clear();
    AppendFrameStart(frame, CMD_DL_DATA, data.size() + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<std::uint8_t>(token >> shift));
    frame.insert(frame.end(), data.begin(), data.end());
    AppendCrc(frame);
}

std::vector<std::uint8_t> CFrameCodec::BuildDlEnd() { return EmptyRequest(CMD_DL_END); }

std::vector<std::uint8_t> CFrameCodec::BuildRun() { return EmptyRequest(CMD_RUN_NEW_SW); }

int CFrameCodec::ParseDlBeginReply(std::span<const std::uint8_t> bytes, std::uint16_t& value)
{
    ScanResult r = ScanReply(bytes, RSP_DL_BEGIN, 4);
    switch (r.scan) {
    // A wrong length field gives the same result through CommonResult; ReplyNeedsMore does tell
    // the cases apart, as it is false for a wrong length.
    case Scan::Short:
    case Scan::Incomplete:
        return PARSE_USEFUL_DATA_LENGTH_LESS;
    case Scan::Found:
        value = static_cast<std::uint16_t>((r.payload[2] << 8) | r.payload[3]);
        return Status(r.payload);
    default:
        return CommonResult(r.scan);
    }
}

int CFrameCodec::ParseDlDataReply(std::span<const std::uint8_t> bytes, std::uint32_t& token)
{
    // Checked first, because the scan would report an empty input as merely short.
    if (bytes.empty())
        return PARSE_READ_NO_DATA;
    ScanResult r = ScanReply(bytes, RSP_DL_DATA, 6);
    if (r.scan != Scan::Found)
        return CommonResult(r.scan);
    // The token is stored before the status is looked at, so a reply reporting an error still
    // delivers it.
    token = (std::uint32_t{r.payload[2]} << 24) | (std::uint32_t{r.payload[3]} << 16) |
            (std::uint32_t{r.payload[4]} << 8) | r.payload[5];
    return Status(r.payload);
}

int CFrameCodec::ParseDlEndReply(std::span<const std::uint8_t> bytes)
{
    ScanResult r = ScanReply(bytes, RSP_DL_END, 2);
    return r.scan == Scan::Found ? Status(r.payload) : CommonResult(r.scan);
}

int CFrameCodec::ParseRunReply(std::span<const std::uint8_t> bytes)
{
    ScanResult r = ScanReply(bytes, RSP_RUN_NEW_SW, 2);
    return r.scan == Scan::Found ? Status(r.payload) : CommonResult(r.scan);
}

bool CFrameCodec::ReplyNeedsMore(std::uint8_t replyCode, std::span<const std::uint8_t> bytes)
{
    // These lengths must equal the ones the parsers pass to ScanReply, or the two would judge the
    // same bytes differently.
    std::size_t length = 0;
    switch (replyCode) {
    case RSP_DL_BEGIN: length = 4; break;
    case RSP_DL_DATA: length = 6; break;
    case RSP_DL_END:
    case RSP_RUN_NEW_SW: length = 2; break;
    default: return false;
    }
    Scan scan = ScanReply(bytes, replyCode, length).scan;
    // The other outcomes are final, because bytes appended later cannot alter the first matching
    // header or its complete frame.
    return scan == Scan::Short || scan == Scan::NoHeader || scan == Scan::Incomplete;
}

}  // namespace corv::fota
