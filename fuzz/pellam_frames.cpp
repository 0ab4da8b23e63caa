// Replies of the module's download side to the serial downloader: any bytes parse to a status or a parse
// result, the token is taken only from a reply with a right CRC, and a reply framed by the module's rules
// parses back to its status and token.
#include "fuzz/fuzz_support.h"
#include "fota/frame_codec.h"

#include <vector>

using corv::fota::CFrameCodec;

namespace {

// A reply as the module frames it: AA 00 code Lhi Llo payload CRChi CRClo, CRC-16/XMODEM from the 00 byte.
std::vector<std::uint8_t> Reply(std::uint8_t code, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> frame{0xAA, 0x00, code, std::uint8_t(payload.size() >> 8), std::uint8_t(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::uint16_t crc = 0;
    for (std::size_t i = 1; i < frame.size(); ++i) {
        crc ^= std::uint16_t(frame[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    frame.push_back(std::uint8_t(crc >> 8));
    frame.push_back(std::uint8_t(crc));
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::uint16_t value = 0;
    std::uint32_t token = 0xDEADBEEF;
    const int begin = CFrameCodec::ParseDlBeginReply(bytes, value);
    const int dataReply = CFrameCodec::ParseDlDataReply(bytes, token);
    const int end = CFrameCodec::ParseDlEndReply(bytes);
    const int run = CFrameCodec::ParseRunReply(bytes);
    for (int result : {begin, dataReply, end, run})
        FUZZ_CHECK(result >= corv::fota::PARSE_NO_REPLY_HEADER && result <= 0xFFFF, "a status or a parse result");
    FUZZ_CHECK(dataReply >= 0 || token == 0xDEADBEEF, "no token from a reply that did not parse");
    for (std::uint8_t code : {corv::fota::RSP_DL_BEGIN, corv::fota::RSP_DL_DATA, corv::fota::RSP_DL_END,
                              corv::fota::RSP_RUN_NEW_SW})
        (void)CFrameCodec::ReplyNeedsMore(code, bytes);
    (void)corv::fota::ParseResultText(begin);

    // The input's first six bytes as a data reply's status and token, framed by the module behind the input.
    if (size >= 6) {
        std::vector<std::uint8_t> stream(data + 6, data + size);
        std::vector<std::uint8_t> reply = Reply(corv::fota::RSP_DL_DATA, {data, data + 6});
        stream.insert(stream.end(), reply.begin(), reply.end());
        std::uint32_t got = 0;
        int status = CFrameCodec::ParseDlDataReply(reply, got);
        FUZZ_CHECK(status == (data[0] << 8 | data[1]), "the status of a good reply is read");
        FUZZ_CHECK(got == (std::uint32_t(data[2]) << 24 | data[3] << 16 | data[4] << 8 | data[5]),
                   "the token of a good reply is read");
        (void)CFrameCodec::ParseDlDataReply(stream, got);
    }
    return 0;
}
