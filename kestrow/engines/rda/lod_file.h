// The RDA loader files (.lod): the record that describes a parsed file, its 24-bit frame check, and the
// hexadecimal text conversion of its data lines.
//
// A .lod file is text: a header of "#" lines (the firmware's holds "#$MODE=<name>"), then phases, each an
// address line "@" + 8 hex digits and data lines of 8 hex digits (one 32-bit word each, most significant
// digit first). A "#" line after a phase's data starts a skip block that runs to the next "@"; the file
// ends inside one. Lines end all in LF or all in CR LF. The words are not kept: the download reads them
// from the file again, finding them through the skip counts and address lines recorded here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corv::kestrow {

inline constexpr std::uint32_t kLodMaxPhases = 200;
inline constexpr std::uint32_t kLodMaxFcs = 300;
inline constexpr std::uint32_t kLodMaxPhaseDwords = 65536;
// The chip checks the flash in chunks of this many bytes from each phase's start.
inline constexpr std::uint32_t kLodFcsChunkBytes = 32768;

struct RDA_LOD_PARAMS {
    std::string cs_Name;  // "FW" or "RamRun", used in messages
    std::string cs_Path;
    std::uint32_t dw_File_Size = 0;
    std::uint32_t dw_Phase_Quan = 0;
    // Bytes before each phase's address line: the header for phase 0, the skip block before a later one.
    std::array<std::uint32_t, kLodMaxPhases> dwr_Phase_Skip{};
    std::array<std::uint32_t, kLodMaxPhases> dwr_Phase_Addr{};
    std::array<std::uint32_t, kLodMaxPhases> dwr_Phase_Dword_Quan{};
    std::uint32_t dw_Fcs_Quan = 0;
    // One value per chunk of kLodFcsChunkBytes of each phase, in file order.
    std::array<std::uint32_t, kLodMaxFcs> dwr_Fcs{};
    std::uint32_t dw_Lod_Type = 0;  // 1: lines end in LF, 2: in CR LF
};

// The chip's 24-bit frame check over a byte string: the reflected CRC-24 with polynomial 0xBBA1B5,
// register preset and final complement 0xFFFFFF, its three bytes in reverse order. "abc" gives 0x9E703D,
// "123456789" 0xCB864E.
std::uint32_t Lod_Fcs24(const std::uint8_t* data, std::size_t length);

// Parses data lines into words: every word is exactly 8 hexadecimal digits (either case); other
// characters (line ends) separate words. Stores at most `capacity` words. False, with `count` holding the
// words stored so far, when a run of digits is not exactly 8 long or the text holds more than `capacity`
// words: a damaged line must never become a word.
bool Hex_Text_To_Dwords(const char* text, std::uint32_t* words, std::uint32_t capacity, std::uint32_t* count);

// Eight hexadecimal digits into a word; false when any of them is no hexadecimal digit.
bool Hex8_To_Dword(const char* digits, std::uint32_t* value);

}  // namespace corv::kestrow
