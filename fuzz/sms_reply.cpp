// The module's replies to the SMS read commands: any text is taken apart without fault, and a listing gives
// the same entries and the same end whether it arrives whole or in pieces.
#include "fuzz/fuzz_support.h"
#include "orvanta/messaging/sms/sms_reply.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    // A piece is 1 to 16 bytes, never 0, so the loop below always advances.
    const std::size_t piece = 1 + in.Byte() % 16;
    const std::string_view gathered = in.Rest();

    static const char* const kCharsets[] = {"GSM", "IRA", "HEX", "UCS2"};
    corv::SmsReplyFormat format;
    // Bit 0 picks PDU mode, bit 1 the header values and bits 2 and 3 the character set: 0x0D gives
    // PDU mode, no header values and "UCS2".
    format.pduMode = (flags & 1) != 0;
    format.headerValues = (flags & 2) != 0;
    format.charset = kCharsets[(flags >> 2) & 3];

    const std::string command = format.pduMode ? "AT+CMGL=4" : "AT+CMGL=\"ALL\"";
    corv::CmglCollector whole(command, format);
    const std::vector<corv::SmsMessageRow> all = whole.Feed(gathered);
    corv::CmglCollector pieces(command, format);
    std::vector<corv::SmsMessageRow> cut;
    // substr shortens the last piece: 20 bytes in pieces of 16 arrive as 16 and 4. Empty input
    // gives this collector no Feed at all, while the other gets one empty Feed, and both must
    // still agree.
    for (std::size_t at = 0; at < gathered.size(); at += piece) {
        for (auto& row : pieces.Feed(gathered.substr(at, piece)))
            cut.push_back(row);
    }
    FUZZ_CHECK(whole.Result() == pieces.Result(), "a listing ends alike whole or in pieces");
    FUZZ_CHECK(all == cut, "a listing gives the same entries whole or in pieces");
    for (const auto& row : all)
        FUZZ_CHECK(!row.index.empty(), "every entry has its index");

    // The same bytes are also read as the answer to a single read at index 1.
    const corv::ReplyCheck check = corv::CheckCmgrReply(gathered, "AT+CMGR=1", format);
    auto row = corv::ParseCmgrReply(gathered, "AT+CMGR=1", 1, format);
    if (row)
        FUZZ_CHECK(row->index == "1", "a message read keeps the index it was read at");
    (void)check;
    (void)corv::ParseCpmsUsed(gathered);
    return 0;
}
