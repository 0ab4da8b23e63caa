// The RDA loader files (.lod) the user picks, and the boot monitor's frames on the serial line. Any file
// loads or is refused with a reason; a loaded file's record finds every address line where the download
// will look for it, and its checks are one per chunk of each phase. Any received bytes are searched for
// frames without fault; a frame found lies inside the bytes and is found again on its own, and a frame built
// by the chip's rules behind the input is found whole.
#include "fuzz/fuzz_support.h"
#include "kestrow/engines/rda/download_rda.h"
#include "kestrow/engines/rda/lod_file.h"
#include "kestrow/engines/rda/rda_frame.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace corv::kestrow;

namespace {

const std::string& LodPath()
{
    std::error_code ec;
    static const std::filesystem::path folder =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
    static const std::string path = (folder / ("corv_fuzz_lod_" + std::to_string(::getpid()) + ".lod")).string();
    return path;
}

// A frame as the chip sends it: AD, size (2, big-endian), FF, type and data, the exclusive-or of FF and the
// payload; every byte after AD that is 11, 13 or 5C goes out as 5C and its complement.
std::vector<std::uint8_t> ChipFrame(std::uint8_t type, const std::uint8_t* data, std::size_t length)
{
    std::vector<std::uint8_t> plain;
    const std::size_t size = length + 2;
    plain.push_back(static_cast<std::uint8_t>(size >> 8));
    plain.push_back(static_cast<std::uint8_t>(size));
    plain.push_back(0xFF);
    plain.push_back(type);
    plain.insert(plain.end(), data, data + length);
    std::uint8_t check = 0;
    for (std::size_t k = 2; k < plain.size(); ++k)
        check ^= plain[k];
    plain.push_back(check);
    std::vector<std::uint8_t> wire{0xAD};
    for (std::uint8_t b : plain) {
        if (b == 0x11 || b == 0x13 || b == 0x5C) {
            wire.push_back(0x5C);
            wire.push_back(static_cast<std::uint8_t>(~b));
        } else {
            wire.push_back(b);
        }
    }
    return wire;
}

void Frames(const std::uint8_t* data, std::size_t size)
{
    RdaFrame frame;
    if (Rda_Find_Frame(data, size, &frame)) {
        FUZZ_CHECK(frame.begin < frame.end && frame.end <= size && data[frame.begin] == 0xAD,
                   "a frame lies inside the bytes and opens with its flag");
        RdaFrame alone;
        FUZZ_CHECK(Rda_Find_Frame(data + frame.begin, frame.end - frame.begin, &alone) && alone.begin == 0 &&
                       alone.end == frame.end - frame.begin && alone.type == frame.type && alone.data == frame.data,
                   "a frame cut out of the stream is the same frame");
    }
    // The input's first byte as the type and up to 300 bytes as the data, behind the whole input.
    if (size == 0)
        return;
    const std::size_t length = std::min<std::size_t>(size - 1, 300);
    const std::vector<std::uint8_t> built = ChipFrame(data[0], data + 1, length);
    RdaFrame own;
    FUZZ_CHECK(Rda_Find_Frame(built.data(), built.size(), &own) && own.begin == 0 && own.end == built.size() &&
                   own.type == data[0] && own.data == std::vector<std::uint8_t>(data + 1, data + 1 + length),
               "a frame built by the chip's rules is found whole");
}

void DataLines(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::uint32_t words[64];
    std::uint32_t count = 12345;
    (void)Hex_Text_To_Dwords(text.c_str(), words, 64, &count);
    FUZZ_CHECK(count <= 64, "never more words than room");
}

void LodFile(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = LodPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CDownload_RDA engine;
    (void)engine.Load_Lod_File_Params(path);
    RDA_LOD_PARAMS lod;
    lod.cs_Name = "FW";
    lod.cs_Path = path;
    if (!engine.Load_Lod_File(&lod))
        return;
    FUZZ_CHECK(lod.dw_File_Size == size, "the record holds the file's size");
    FUZZ_CHECK(lod.dw_Phase_Quan >= 1 && lod.dw_Phase_Quan <= kLodMaxPhases, "phases within the table");
    FUZZ_CHECK(lod.dw_Lod_Type == 1 || lod.dw_Lod_Type == 2, "lines end in LF or in CR LF");
    // The download reads the words again by the skip counts: each phase's "@" must be where the record says.
    const std::size_t lineEnd = lod.dw_Lod_Type;
    std::size_t at = 0;
    std::uint32_t checks = 0;
    for (std::uint32_t p = 0; p < lod.dw_Phase_Quan; ++p) {
        at += lod.dwr_Phase_Skip[p];
        FUZZ_CHECK(at < size && data[at] == '@', "a phase's address line starts where its skip count ends");
        at += 1 + 8 + lineEnd + std::size_t(lod.dwr_Phase_Dword_Quan[p]) * (8 + lineEnd);
        FUZZ_CHECK(at <= size, "a phase's words lie inside the file");
        FUZZ_CHECK(lod.dwr_Phase_Dword_Quan[p] <= kLodMaxPhaseDwords, "a phase within its word limit");
        checks += (lod.dwr_Phase_Dword_Quan[p] * 4 + kLodFcsChunkBytes - 1) / kLodFcsChunkBytes;
    }
    FUZZ_CHECK(checks == lod.dw_Fcs_Quan, "one check per chunk of each phase");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Frames(data, size);
    DataLines(data, size);
    LodFile(data, size);
    return 0;
}
