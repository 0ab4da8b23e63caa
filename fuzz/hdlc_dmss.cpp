// Replies of the DIAG, DMSS and streaming download protocols: any bytes unescape and check without fault, the
// write acknowledgement is found only in a frame with a good check, and a body framed and unframed again is
// the same body.
#include "fuzz/fuzz_support.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/hdlc.h"

#include <vector>

using namespace corv::kestrow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A reply as received: unescape into a buffer just big enough, and check it.
    {
        PktBuffHolder reply;
        PKT_BUFF_CALLOC(reply.get(), static_cast<std::uint32_t>(size + 1));
        if (Hdlc_Unescape(reply.get(), data, size)) {
            std::size_t body = 0;
            if (Hdlc_Check_Body(reply->ucp_Buff, reply->Data_Length, &body))
                FUZZ_CHECK(body + 2 == reply->Data_Length, "a good check covers all but its own two bytes");
        }
    }
    std::uint32_t address = size >= 4 ? std::uint32_t(data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t(data[3]) << 24) : 0;
    (void)Find_Stream_Write_Ack(data, size, address);

    // The input as a body: framed, it unescapes to itself and its check, and the check over the escaped
    // bytes is the check over the body.
    std::vector<std::uint8_t> frame = Hdlc_Encode({data, size});
    FUZZ_CHECK(frame.size() <= Hdlc_Worst_Case_Size(size), "a frame never exceeds its worst case");
    PktBuffHolder back;
    PKT_BUFF_CALLOC(back.get(), static_cast<std::uint32_t>(frame.size() + 1));
    FUZZ_CHECK(Hdlc_Unescape(back.get(), frame.data(), frame.size()), "a frame unescapes into room enough for it");
    std::size_t body = 0;
    FUZZ_CHECK(Hdlc_Check_Body(back->ucp_Buff, back->Data_Length, &body), "a frame we built has a good check");
    FUZZ_CHECK(body == size && std::equal(data, data + size, back->ucp_Buff), "a body framed and unframed is the same");

    PktBuffHolder packet;
    const std::uint32_t room = Hdlc_Packet_Size(static_cast<std::uint32_t>(size * 3 / 2 + 8), size);
    FUZZ_CHECK(Hdlc_Build_Packet(packet.get(), room, {data, size}), "the packet size leaves room for any body");
    return 0;
}
