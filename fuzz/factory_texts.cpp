// Texts and frames of the factory line's devices: a code reader's code, an MD5 text file's first line and
// the PLC unit's frames are read without fault; a digest is 32 lower-case hex digits or nothing, and PLC
// frames are taken whole.
#include "fuzz/fuzz_support.h"
#include "kestrow/frontend/code_reader.h"
#include "kestrow/frontend/ftp_fetch.h"
#include "kestrow/frontend/plc_unit.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    using namespace corv::kestrow;
    const std::string text(in.Bytes(in.Byte()));
    const corv::kestrow::ScannedCode code = ParseScannedCode(text);
    FUZZ_CHECK(code.imei.size() <= code.qr.size(), "the IMEI is part of the QR data");
    (void)AngleWithinTolerance(code.angle, in.Byte());
    const std::string digest = ParseMd5Text(text);
    FUZZ_CHECK(digest.empty() || (digest.size() == 32 && std::all_of(digest.begin(), digest.end(), [](char c) {
                                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                                  })),
               "a digest or nothing");
    const std::string_view frames = in.Rest();
    CComThr port;
    const std::size_t n = std::min<std::size_t>(frames.size(), COM_THR_BUFFER::kCapacity - 1);
    std::copy(frames.begin(), frames.begin() + static_cast<long>(n), port.recvBuffer.data);
    port.recvBuffer.count = static_cast<int>(n);
    CPlcUnit plc(port);
    int fixture = 0, response = 0, taken = 0;
    while (plc.TakeFrame(&fixture, &response)) {
        FUZZ_CHECK(fixture >= 0 && fixture <= 255 && response >= 0 && response <= 255, "frame fields are bytes");
        ++taken;
    }
    FUZZ_CHECK(port.recvBuffer.count < 4 && taken * 4 <= static_cast<int>(n), "whole frames only");
    return 0;
}
