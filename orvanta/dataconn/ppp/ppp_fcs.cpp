// The PPP codec's frame check is the shared FCS-16 of HDLC-like framing.
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"

#include "platform/fcs16.h"

namespace corv {

std::uint16_t CPppFrameCodec::Fcs16Update(std::uint16_t fcs, const std::uint8_t* p, int len)
{
    return corv::Fcs16Update(fcs, p, len > 0 ? std::size_t(len) : 0);
}

std::uint16_t CPppFrameCodec::Fcs16(const std::uint8_t* p, int len)
{
    return corv::Fcs16(p, len > 0 ? std::size_t(len) : 0);
}

}  // namespace corv
