// The two forms in which data is shown and the hex text in which it is typed or echoed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corv::dravon {

enum SendFormat : int { kFormatChar = 0, kFormatHex = 1 };

// True when every character is a hex digit or a blank and the number of digits is even (none included).
// A line break makes the text invalid, although ParseHexText would skip it.
bool IsValidHexText(std::string_view text);

inline constexpr int kHexOk = 0;
inline constexpr int kHexBadCharacter = -2;
inline constexpr int kHexOddDigits = -3;

// Hex digit pairs to bytes; blanks, CR and LF between digits are skipped. On failure `out` is left empty.
int ParseHexText(std::string_view text, std::vector<std::uint8_t>& out);

// Each byte as "%02X " (the echo text of a received chunk).
std::string BytesToHexString(const std::uint8_t* data, std::size_t count);

// Appends the character form (a zero byte shown as a blank) and the hex form ("%02X " each) of the bytes.
void FormatChunk(const std::uint8_t* data, std::size_t count, std::string& chars, std::string& hex);

// Where the pieces of a hex text end: each piece takes at least 3,072 characters and an even number of
// digits, the last one whatever is left. Offsets of the piece ends, the last one the text's length.
std::vector<std::size_t> HexPieceEnds(std::string_view text);

inline constexpr std::size_t kCharPieceSize = 1024;
inline constexpr std::size_t kHexPieceChars = 3072;

}  // namespace corv::dravon
