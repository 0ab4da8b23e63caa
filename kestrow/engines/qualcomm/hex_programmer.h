// Decoding of the RAM programmer's Intel-hex file, chunk by chunk, into runs of bytes that the DMSS
// writes put at their addresses.
//
// A record is ":LLAAAATT<data>CC" up to the next ':' (line breaks after it allowed). Each record's digits
// and checksum are checked before its bytes are taken. The decoded bytes always form one contiguous run
// from `address`; a data record that does not continue the run (a gap, a jump back, another segment) ends
// the run: the caller writes what is held, and the record then starts a new run at its own address.
// Record types: 00 data, 01 end of file, 02 extended segment address, 04 extended linear address,
// 05 start linear address (the programmer's run address); others are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corv::kestrow {

struct HEX_STATE {
    std::vector<std::uint8_t> decoded;  // bytes decoded and not yet written
    std::size_t capacity = 0;           // most bytes `decoded` may hold
    std::uint32_t address = 0;          // address of decoded[0]
    bool allRead = false;               // the whole file has been read
    std::uint32_t upperAddress = 0;     // from the last 02 or 04 record
    std::uint16_t runSegment = 0;
    std::uint16_t runOffset = 0;
    bool runSeen = false;
    bool endSeen = false;
    bool runEnds = false;   // the next record does not continue the run: write all that is held first
    std::string leftover;   // text of a record not yet complete or not yet taken
};

// Results of one record.
inline constexpr int kHexDone = 0;
inline constexpr int kHexMalformed = 1;
inline constexpr int kHexFull = 2;  // nothing taken: the held bytes must be written first
inline constexpr int kHexEnd = 4;

// Empties the state for a new file whose decoded bytes may fill `capacity`.
void Reset_Hex_State(HEX_STATE* state, std::size_t capacity);

// One record (from its ':' to the next ':'). A malformed record leaves its reason in `error`.
int Parse_Hex_Record(std::string_view record, HEX_STATE* state, std::string* error);

// The next chunk of the file's text (empty once the whole file was read): decodes every complete record
// until the decoded bytes are full, the run ends or the end record came, and keeps the rest as leftover.
// 0 when fine, non-zero for a malformed record (reason in `error`).
int Extract_Hex_Data(std::string_view chunk, HEX_STATE* state, std::string* error);

// Checks a whole programmer file before anything is sent: every line that is not blank must be one record
// (':' and hex digit pairs, its length field matching, its checksum right). False with the first bad
// line's number (from 1) and its fault in `error`, or why the file cannot be read.
bool Check_Hex_File(const std::string& path, std::string* error);

}  // namespace corv::kestrow
