/*
 * Packs NV item data into fixed-size backup records, converts between hex text and bytes, and
 * parses the module's answers to AT+JNVR commands. The functions share no state, and bad input
 * comes back as an empty optional, an error text or a parse state. The data and parameter parsers
 * work on whatever has been received so far: while an answer is unfinished they return Incomplete
 * with zero bytes consumed, so the caller keeps its buffer, appends to it and calls again. The
 * limits parser expects a finished reply instead.
 */
#include "kestrow/engines/qualcomm/nv_records.h"

namespace corv::kestrow {

std::optional<NvkRecord> MakeNvkRecord(std::uint16_t item, bool indexed, int index,
                                       std::span<const std::uint8_t> data)
{
    // The index byte takes the first place of the block, so indexed data has one place less.
    // Either way the last possible write is r[130]: 3 + 128 or 4 + 127 bytes. Without the check
    // below, longer data would run past the array.
    const std::size_t room = indexed ? kNvkBlockSize - 1 : kNvkBlockSize;
    if (data.size() > room)
        return std::nullopt;
    NvkRecord r{};
    r[0] = kNvkMark;
    // Low byte first: item 1943 (0x0797) is stored as 0x97, 0x07.
    r[1] = static_cast<std::uint8_t>(item & 0xFF);
    r[2] = static_cast<std::uint8_t>(item >> 8);
    std::size_t at = 3;
    if (indexed)
        r[at++] = static_cast<std::uint8_t>(index & 0xFF);
    for (std::uint8_t b : data)
        r[at++] = b;
    return r;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits accumulate with a cap, so an endless run of digits never overflows.
void Accumulate(long long& value, char c)
{
    // The test comes before the step, so 999999999 may still take one digit and reach at most
    // 9999999999, which fits a long long. Digits after that are ignored.
    if (value < 1000000000)
        value = value * 10 + (c - '0');
}

}  // namespace

std::optional<std::vector<std::uint8_t>> NvHexToBytes(std::string_view hex)
{
    // Empty text passes this test and gives an empty vector, not a failure.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return bytes;
}

std::string NvBytesToHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
    }
    return hex;
}

NvLimitsReading ParseNvLimitsReply(std::string_view reply)
{
    NvLimitsReading r;
    if (reply.empty()) {
        r.error = "FAIL, Read_Nv_Max_Item_Max_Len_In_AT, No data!";
        return r;
    }
    const auto ok = reply.find("OK");
    const auto tag = reply.find("+JNVR: (");
    if (ok == std::string_view::npos || tag == std::string_view::npos) {
        r.error = "FAIL, Read_Nv_Max_Item_Max_Len_In_AT, No right data!";
        return r;
    }
    // From the character after "(": "-" ends the first item, ")" the maximum item, a line end the length.
    long long value = 0;
    long long numbers[3] = {};
    int ended = 0;
    // Starts behind the 8 characters of the tag. `ended` says which delimiter counts next, so
    // other characters, such as the comma after ")", are passed over. "(0-65535),256" and a line
    // end give 0, 65535 and 256, hence maxItem 65535 and maxLength 256. Without the final line end
    // `ended` stays 2 and the reply is refused.
    for (std::size_t i = tag + 8; i < reply.size() && ended < 3; ++i) {
        const char c = reply[i];
        if (IsDigit(c)) {
            Accumulate(value, c);
        } else if ((c == '-' && ended == 0) || (c == ')' && ended == 1) || ((c == '\r' || c == '\n') && ended == 2)) {
            numbers[ended++] = value;
            value = 0;
        }
    }
    if (ended != 3) {
        r.error = "FAIL, Read_Nv_Max_Item_Max_Len_In_AT, Data count (" + std::to_string(ended) + ") is wrong!";
        return r;
    }
    r.limits = NvLimits{static_cast<int>(numbers[1]), static_cast<int>(numbers[2])};
    return r;
}

NvDataReply ParseNvDataReply(std::string_view received)
{
    NvDataReply r;
    // The echo may stand anywhere in the buffer. `consumed` counts from the buffer's front, so
    // bytes before the echo are dropped along with the reply.
    const auto echo = received.find("AT+JNVR=");
    if (echo == std::string_view::npos)
        return r;  // no reply yet
    // The item and index of the echoed command, up to its line end.
    long long value = 0;
    bool digits = false, lineEnd = false;
    int found = 0;
    std::size_t i = echo + 8;
    for (; i < received.size(); ++i) {
        const char c = received[i];
        if (IsDigit(c)) {
            Accumulate(value, c);
            digits = true;
        } else if (c == ',' && digits && found == 0) {
            r.item = static_cast<int>(value);
            found = 1;
            value = 0;
            digits = false;
        } else if (c == '\r' || c == '\n') {
            // The index is accepted only at the line end, because "AT+JNVR=10,1" may still grow
            // into "10,12". "AT+JNVR=10" with its line end leaves `found` at 0 and is skipped
            // below.
            lineEnd = true;
            if (digits && found == 1) {
                r.index = static_cast<int>(value);
                found = 2;
            }
            ++i;
            break;
        }
    }
    if (found < 2) {
        if (!lineEnd)
            return r;  // the echo is not complete yet
        r.state = NvParse::Skipped;  // an echo of another command: drop it
        r.consumed = i;
        return r;
    }
    while (i < received.size() && (received[i] == '\r' || received[i] == '\n'))
        ++i;
    const std::string_view rest = received.substr(i);
    constexpr std::string_view kError = "ERROR";
    constexpr std::string_view kData = "+JNVR: \"";
    if (rest.starts_with(kError)) {
        r.state = NvParse::Reply;
        r.refused = true;
        r.consumed = i + kError.size();
        return r;
    }
    if (rest.starts_with(kData)) {
        const auto close = rest.find('"', kData.size());
        // Without a closing quote this is the length seen so far, so an overlong reply is refused
        // before its end arrives.
        const std::size_t length = (close == std::string_view::npos ? rest.size() : close) - kData.size();
        if (length > kMaxNvHexChars) {
            // Longer than any reply the module gives: refused, and the bytes seen so far dropped.
            r.state = NvParse::Malformed;
            r.consumed = close == std::string_view::npos ? received.size() : i + close + 1;
            return r;
        }
        if (close == std::string_view::npos)
            return NvDataReply{};  // the closing quote is still coming
        // Copied, since the view points into the caller's buffer. The characters are not checked
        // as hex here; NvHexToBytes does that.
        r.hex = std::string(rest.substr(kData.size(), length));
        r.consumed = i + close + 1;
        r.state = NvParse::Reply;
        return r;
    }
    // Tests whether the rest is the beginning of a known answer: "ERR" waits for more, and so does
    // an empty rest right after the echo.
    if (kError.starts_with(rest) || kData.starts_with(rest))
        return NvDataReply{};  // the answer is still coming
    r.state = NvParse::Skipped;
    r.consumed = i;
    return r;
}

NvParamsReply ParseNvParamsReply(std::string_view received)
{
    NvParamsReply r;
    const auto tag = received.find("+JNVR:");
    if (tag == std::string_view::npos)
        return r;
    long long numbers[4] = {};
    long long value = 0;
    bool digits = false;
    std::size_t i = tag + 6;
    bool ended = false;
    for (; i < received.size(); ++i) {
        const char c = received[i];
        if (IsDigit(c)) {
            Accumulate(value, c);
            digits = true;
        } else if (c == ' ') {
            continue;
        } else if (c == ',' || c == '\r' || c == '\n') {
            // A number counts once a comma or line end closes it, since more digits could follow.
            // Empty fields are not counted: "1,,2" and a line end give a count of 2, which is
            // Malformed. A comma after the fourth number completes the reply too.
            if (digits && r.count < 4)
                numbers[r.count++] = value;
            value = 0;
            digits = false;
            if (c != ',' || r.count == 4) {
                ended = true;
                ++i;
                break;
            }
        } else {
            // A data reply ('"') or garbage: not a parameter reply.
            r.state = NvParse::Skipped;
            r.consumed = i + 1;
            return r;
        }
    }
    // Starts from a fresh result, because `count` may already have grown.
    if (!ended)
        return NvParamsReply{};  // incomplete
    r.consumed = i;
    if (r.count < 4) {
        r.state = NvParse::Malformed;
        return r;
    }
    r.state = NvParse::Reply;
    r.item = static_cast<int>(numbers[0]);
    r.p3 = static_cast<int>(numbers[2]);
    r.p4 = static_cast<int>(numbers[3]);
    return r;
}

}  // namespace corv::kestrow
