/*
 * Decodes Intel-hex text into contiguous runs of bytes and, separately, checks a whole file
 * beforehand. Extract_Hex_Data joins the leftover text with the new chunk, cuts it at each ':' and
 * passes the pieces to Parse_Hex_Record, which updates the HEX_STATE. When a record cannot be
 * taken yet, it stays in the leftover, and the caller must write out and empty the decoded bytes
 * before calling again. Check_Hex_File uses no HEX_STATE, so it can run before any decoding.
 */
#include "kestrow/engines/qualcomm/hex_programmer.h"

#include <sstream>

#include "kestrow/engines/common/engine_model.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

// Two hex digits a byte and a dozen more a record: a programmer of a few megabytes fits many times over.
constexpr std::size_t kMaxHexFileBytes = 64 * 1024 * 1024;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte at character `at`; the caller has checked that both characters are digits.
std::uint8_t ByteAt(std::string_view text, std::size_t at)
{
    return static_cast<std::uint8_t>(HexDigit(text[at]) * 16 + HexDigit(text[at + 1]));
}

bool IsBlank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

}  // namespace

void Reset_Hex_State(HEX_STATE* state, std::size_t capacity)
{
    *state = HEX_STATE{};
    state->capacity = capacity;
    // Reserving once avoids reallocation while decoding, since the held bytes stay below the
    // capacity.
    state->decoded.reserve(capacity);
}

int Parse_Hex_Record(std::string_view record, HEX_STATE* state, std::string* error)
{
    // ':' then digits only; the record ends at the first other character, after which only line breaks
    // and blanks may stand.
    std::size_t count = record.empty() || record[0] != ':' ? 0 : 1;
    while (count > 0 && count < record.size() && HexDigit(record[count]) >= 0)
        ++count;
    std::size_t tail = count;
    while (tail < record.size() && IsBlank(record[tail]))
        ++tail;
    // The length field is read only when both of its digits are present; a shorter record counts
    // as length 0 and fails the comparison below.
    const std::size_t length = count >= 3 ? ByteAt(record, 1) : 0;
    // The 11 fixed characters are the colon, two length digits, four address digits, two type
    // digits and two checksum digits. A record of 16 data bytes therefore has 43.
    const std::size_t expected = length * 2 + 11;
    if (count != expected || tail != record.size()) {
        *error = Format_Text("FAIL, The length of hex record is wrong! ( %d / %d / %d )", static_cast<int>(count),
                             static_cast<int>(expected), static_cast<int>(record.size()));
        return kHexMalformed;
    }
    unsigned sum = 0;
    // The checksum byte is part of the sum, so a good record adds up to 0 modulo 256:
    // ":00000001FF" gives 01 + FF = 100 hex.
    for (std::size_t at = 1; at + 1 < count; at += 2)
        sum += ByteAt(record, at);
    if ((sum & 0xFF) != 0) {
        *error = Format_Text("FAIL, The checksum of hex record is wrong! ( %.*s )", static_cast<int>(count),
                             record.data());
        return kHexMalformed;
    }
    const std::uint32_t offset = std::uint32_t(ByteAt(record, 3)) << 8 | ByteAt(record, 5);
    const int type = ByteAt(record, 7);
    auto word = [&](std::size_t at) { return std::uint16_t(ByteAt(record, at) << 8 | ByteAt(record, at + 2)); };
    auto wrongLength = [&] {
        *error = Format_Text("FAIL, The length of hex record type %02X is wrong! ( %d )", type, static_cast<int>(length));
        return kHexMalformed;
    };
    switch (type) {
    case 0x00: {
        // Worked in 64 bits, so an address near the top cannot wrap before the range test. A
        // record may end exactly at the 4 GB boundary.
        const std::uint64_t at = std::uint64_t(state->upperAddress) + offset;
        if (at + length > 0x100000000ull) {
            *error = Format_Text("FAIL, The address of hex record is out of range! ( 0x%08llX )",
                                 static_cast<unsigned long long>(at));
            return kHexMalformed;
        }
        if (state->decoded.empty()) {
            state->address = static_cast<std::uint32_t>(at);
        } else if (at != std::uint64_t(state->address) + state->decoded.size()) {
            // With 16 bytes held from 0x1000, the next record must start at 0x1010; one at 0x1020
            // is left untaken.
            state->runEnds = true;  // a gap or another segment: written as a run of its own
            return kHexFull;
        }
        // The held bytes stay strictly below the capacity: with 1024 allowed and 1008 held, a
        // record of 16 is put off.
        if (length + state->decoded.size() >= state->capacity)
            return kHexFull;
        for (std::size_t i = 0; i < length; ++i)
            state->decoded.push_back(ByteAt(record, 9 + 2 * i));
        return kHexDone;
    }
    case 0x01:
        state->endSeen = true;
        return kHexEnd;
    case 0x02:
        if (length != 2)
            return wrongLength();
        // A segment counts in units of 16 bytes, so 0x1000 stands for 0x10000, whereas a type 04
        // value is the upper half of the address and 0x0800 stands for 0x08000000.
        state->upperAddress = std::uint32_t(word(9)) << 4;
        return kHexDone;
    case 0x04:
        if (length != 2)
            return wrongLength();
        state->upperAddress = std::uint32_t(word(9)) << 16;
        return kHexDone;
    case 0x05:
        if (length != 4)
            return wrongLength();
        // The four data bytes are kept as two halves, the high word in runSegment and the low word
        // in runOffset.
        state->runSegment = word(9);
        state->runOffset = word(13);
        state->runSeen = true;
        return kHexDone;
    default:
        return kHexDone;
    }
}

int Extract_Hex_Data(std::string_view chunk, HEX_STATE* state, std::string* error)
{
    std::string work = std::move(state->leftover);
    state->leftover.clear();
    work.append(chunk);
    std::size_t start = work.find(':');
    if (start == std::string::npos)
        return 0;  // no record begins here: nothing to complete later either
    for (;;) {
        // The next ':' is what proves a record complete, so the last piece of a chunk is held back
        // even if it looks whole.
        std::size_t next = work.find(':', start + 1);
        if (next == std::string::npos)
            break;
        int result = Parse_Hex_Record(std::string_view(work).substr(start, next - start), state, error);
        if (result == kHexMalformed)
            return 1;
        if (result == kHexFull) {
            // The leftover starts at the refused record itself, so the next call tries it again
            // first.
            state->leftover = work.substr(start);
            return 0;
        }
        // Text after the end record is dropped, not kept as leftover.
        if (result == kHexEnd)
            return 0;
        start = next;
    }
    // The last record of the file has no ':' after it; the caller's allRead flag is what lets it
    // be parsed.
    if (state->allRead) {
        int result = Parse_Hex_Record(std::string_view(work).substr(start), state, error);
        if (result == kHexMalformed)
            return 1;
        if (result == kHexFull)
            state->leftover = work.substr(start);
        return 0;
    }
    state->leftover = work.substr(start);
    return 0;
}

bool Check_Hex_File(const std::string& path, std::string* error)
{
    // A programmer's hex text: a few megabytes at most. Opened without waiting, like every file of a package.
    auto text = ReadBoundedFile(path, kMaxHexFileBytes);
    if (!text) {
        *error = text.error().text;
        return false;
    }
    std::istringstream in(*text);
    std::string line;
    // Blank lines are counted too, so the number matches what an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        auto fail = [&](const char* what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        // A colon plus digit pairs always has an odd length, and 11 characters is a record without
        // data.
        if (line[0] != ':' || line.size() % 2 == 0 || line.size() < 11)
            return fail("broken record");
        std::vector<int> bytes;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            const int high = HexDigit(line[i]), low = HexDigit(line[i + 1]);
            if (high < 0 || low < 0)
                return fail("broken record");
            bytes.push_back(high * 16 + low);
        }
        // Besides its data, a record has five bytes: length, two of address, type and checksum.
        if (static_cast<std::size_t>(bytes[0]) + 5 != bytes.size())
            return fail("record length is wrong");
        int sum = 0;
        for (int b : bytes)
            sum += b;
        if (sum % 256 != 0)
            return fail("record checksum is wrong");
    }
    // getline also stops on a read error, so this separates a broken read from the normal end of
    // the text.
    if (in.bad()) {
        *error = "cannot be read";
        return false;
    }
    return true;
}

}  // namespace corv::kestrow
