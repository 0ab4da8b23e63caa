// Open Multi-Image by partition name (image type 0x0E followed by the name and a zero).
#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/hdlc.h"

namespace corv::kestrow {
namespace {

constexpr std::uint8_t kOpenMultiImage = 0x1B;
constexpr std::uint8_t kOpenedMultiImage = 0x1C;
constexpr std::uint8_t kImageTypeByName = 0x0E;

// Names are sent a byte a character: each character's low byte (the names are UTF-8 inside the program,
// so a character beyond one byte is first taken as its code point).
std::vector<std::uint8_t> NameBytes(const std::string& name)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < name.size();) {
        auto c = static_cast<unsigned char>(name[i]);
        std::uint32_t code = c;
        std::size_t length = 1;
        if (c >= 0xC0 && c < 0xE0) {
            code = c & 0x1F;
            length = 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            code = c & 0x0F;
            length = 3;
        } else if (c >= 0xF0) {
            code = c & 0x07;
            length = 4;
        }
        for (std::size_t k = 1; k < length && i + k < name.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(name[i + k]) & 0x3F);
        bytes.push_back(static_cast<std::uint8_t>(code));
        i += length;
    }
    return bytes;
}

bool BuildOpen(PKT_BUFF* packet, const std::string& prefix, const std::string& name)
{
    std::vector<std::uint8_t> body{kOpenMultiImage, kImageTypeByName};
    body.insert(body.end(), prefix.begin(), prefix.end());
    std::vector<std::uint8_t> bytes = NameBytes(name);
    body.insert(body.end(), bytes.begin(), bytes.end());
    body.push_back(0x00);
    // Sized by the escaped length: a name of 7E and 7D bytes doubles on the wire.
    PKT_BUFF_FREE(packet);
    return Hdlc_Build_Packet(packet, Hdlc_Packet_Size(static_cast<std::uint32_t>(bytes.size() + 12), body.size()), body);
}

}  // namespace

bool CDownload_Qualcomm::Build_Stream_Open_Multi_Image_Cus_V1_Pkt(PKT_BUFF* packet, const std::string& name)
{
    return BuildOpen(packet, "0:", name);
}

bool CDownload_Qualcomm::Build_Stream_Open_Multi_Image_Cus_V2_Pkt(PKT_BUFF* packet, const std::string& name)
{
    return BuildOpen(packet, "", name);
}

bool CDownload_Qualcomm::Send_Stream_Cmd_Open_Multi_Image_Cus_V1(const std::string& name)
{
    if (Build_Stream_Open_Multi_Image_Cus_V1_Pkt(&txPkt, name) && Send_Pkt_Read_Rsp(kOpenedMultiImage, 4, 1, 4))
        return true;
    if (statusText != kTextStopped)
        Append_Op_Name("Send_Stream_Cmd_Open_Multi_Image_Cus_V1");
    return false;
}

bool CDownload_Qualcomm::Send_Stream_Cmd_Open_Multi_Image_Cus_V2(const std::string& name)
{
    if (Build_Stream_Open_Multi_Image_Cus_V2_Pkt(&txPkt, name) && Send_Pkt_Read_Rsp(kOpenedMultiImage, 4, 1, 8))
        return true;
    if (Run_Must_End())
        return false;
    RaiseNotice(Format_Text("%s:Send_Stream_Cmd_Open_Multi_Image_Cus_V2", name.c_str()));
    statusText += Format_Text("[Send_Stream_Cmd_Open_Multi_Image_Cus_V2]-%s", name.c_str());
    return false;
}

}  // namespace corv::kestrow
