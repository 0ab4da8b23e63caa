// Building, escaping, recognising and checking PPP frames in hex text.
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"
#include "orvanta/dataconn/ppp/ppp_text.h"

#include <cstring>
#include <vector>

namespace corv {

using namespace ppp_text;

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The pair of digits at i, in either case.
bool IsPair(std::string_view text, std::size_t i, char high, char low)
{
    return i + 1 < text.size() && Upper(text[i]) == high && Upper(text[i + 1]) == low;
}

bool IsFlag(std::string_view text, std::size_t i) { return IsPair(text, i, '7', 'E'); }

// Octets of the fixed part: flag, address, control, protocol (2), code, identifier, length (2).
constexpr std::size_t kHeaderOctets = 9;
// Flag, address, control, protocol, check sequence and closing flag around code..data.
constexpr int kFrameOverhead = 8;
constexpr int kMinFrameOctets = 12;

}  // namespace

std::string CPppFrameCodec::BuildPppFrame(std::string_view protocol, std::string_view code, std::string_view id,
                                          std::string_view data)
{
    if (protocol.size() != 4 || code.size() != 2 || id.size() != 2 || data.size() % 2 != 0 ||
        kHeaderOctets + data.size() / 2 > m_byFrame.size())
        return {};

    std::string text = "7EFF03";
    text.append(protocol).append(code).append(id);
    std::size_t length = data.size() / 2 + 4;
    AppendHexOctet(text, std::uint8_t(length >> 8));
    AppendHexOctet(text, std::uint8_t(length));
    text.append(data);

    int n = 0;
    if (!HexToBytes(text, m_byFrame, n))
        return {};
    std::uint16_t fcs = Fcs16(m_byFrame.data() + 1, n - 1);
    AppendHexOctet(text, std::uint8_t(fcs & 0xFF), true);
    AppendHexOctet(text, std::uint8_t(fcs >> 8), true);
    text += "7E";
    return text;
}

std::string CPppFrameCodec::EscapeFrameHex(std::string_view frame, int bAccmKnown, const std::array<int, 32>& accmMap)
{
    std::string in = RemoveBlanks(frame);
    std::string out;
    out.reserve(in.size() + in.size() / 2);

    std::size_t j = 0;
    for (; j + 1 < in.size(); j += 2) {
        std::uint8_t v = HexPairToByte(std::string_view(in).substr(j, 2));
        // i: where the pair stands in the growing text, n: that text's length.
        std::size_t i = out.size();
        std::size_t n = out.size() + (in.size() - j);
        bool escape = false;
        if (v == 0x7E)
            escape = !(i < 6 || i + 3 >= n);
        else if (v == 0x7D)
            escape = true;
        else if (v < 0x20)
            escape = bAccmKnown == 0 || accmMap[v] == 1;

        if (escape) {
            out += "7D";
            AppendHexOctet(out, std::uint8_t(v ^ 0x20), true);
        } else {
            out.append(in, j, 2);
        }
    }
    out.append(in, j, std::string::npos);
    return UpperCase(out);
}

CPppFrameCodec::EscapeTable CPppFrameCodec::MakeEscapeTable(int bAccmKnown, const std::array<int, 32>& accmMap)
{
    EscapeTable table{};
    for (int v = 0; v < 0x20; ++v)
        table[std::size_t(v)] = bAccmKnown == 0 || accmMap[std::size_t(v)] == 1;
    table[0x7D] = true;
    table[0x7E] = true;
    return table;
}

std::uint8_t* CPppFrameCodec::EscapeInto(std::uint8_t* out, std::span<const std::uint8_t> octets,
                                         const EscapeTable& table)
{
    const auto escape = [&](std::uint8_t v) {
        if (table[v]) {
            *out++ = 0x7D;
            *out++ = std::uint8_t(v ^ 0x20);
        } else {
            *out++ = v;
        }
    };
    // Eight octets at a time while none of them is a control octet or a flag or escape octet (the only
    // ones a table can ask to escape): those are copied as they are. A group with one of them goes
    // octet by octet through the table, as the rest does.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto hasZero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    std::size_t i = 0;
    for (; i + 8 <= octets.size(); i += 8) {
        std::uint64_t group;
        std::memcpy(&group, octets.data() + i, 8);
        const bool plain = (((group - kOnes * 0x20) & ~group & kHighs) == 0) && !hasZero(group ^ (kOnes * 0x7D)) &&
                           !hasZero(group ^ (kOnes * 0x7E));
        if (plain) {
            std::memcpy(out, octets.data() + i, 8);
            out += 8;
        } else {
            for (std::size_t k = i; k < i + 8; ++k)
                escape(octets[k]);
        }
    }
    for (; i < octets.size(); ++i)
        escape(octets[i]);
    return out;
}

std::string CPppFrameCodec::UnescapeFrameHex(std::string_view frame)
{
    std::string in = RemoveBlanks(frame);
    std::string out;
    out.reserve(in.size());

    std::size_t j = 0;
    while (j + 1 < in.size()) {
        // An escape needs its octet before the closing flag: "7D 7E" at the end is an aborted frame, not 0x5E.
        if (IsPair(in, j, '7', 'D') && j + 4 < in.size()) {
            AppendHexOctet(out, std::uint8_t(HexPairToByte(std::string_view(in).substr(j + 2, 2)) ^ 0x20), true);
            j += 4;
        } else {
            out.append(in, j, 2);
            j += 2;
        }
    }
    out.append(in, j, std::string::npos);
    return UpperCase(out);
}

std::string CPppFrameCodec::DecodeReceivedFrame(std::string_view escaped, std::uint32_t receiveAccm)
{
    // Control octets inside the receive ACCM were inserted on the way (a modem's XON/XOFF): RFC 1662 has the
    // receiver drop them before the escapes are undone. The two flags stay.
    std::string in = RemoveBlanks(escaped);
    std::string kept;
    kept.reserve(in.size());
    for (std::size_t j = 0; j + 1 < in.size(); j += 2) {
        std::uint8_t v = HexPairToByte(std::string_view(in).substr(j, 2));
        if (v < 0x20 && (receiveAccm >> v & 1u) != 0)
            continue;
        kept.append(in, j, 2);
    }
    return UnescapeFrameHex(kept);
}

std::string CPppFrameCodec::BuildPppDataFrame(std::string_view protocol, std::string_view information)
{
    if (protocol.size() != 4 || information.size() % 2 != 0)
        return {};
    std::string text = "7EFF03";
    text.append(protocol).append(information);
    std::vector<std::uint8_t> octets(text.size() / 2);
    int n = 0;
    if (!HexToBytes(text, octets, n))
        return {};
    std::uint16_t fcs = Fcs16(octets.data() + 1, n - 1);
    AppendHexOctet(text, std::uint8_t(fcs & 0xFF), true);
    AppendHexOctet(text, std::uint8_t(fcs >> 8), true);
    text += "7E";
    return text;
}

std::vector<std::uint8_t> CPppFrameCodec::FrameOctets(std::string_view hex)
{
    std::vector<std::uint8_t> octets(hex.size() / 2);
    int n = 0;
    if (!HexToBytes(hex, octets, n))
        return {};
    octets.resize(std::size_t(n));
    return octets;
}

int CPppFrameCodec::FindFrameEnd(std::string_view hex, int from)
{
    if (from < 0)
        return -1;
    for (std::size_t i = std::size_t(from); i + 1 < hex.size(); i += 2)
        if (IsFlag(hex, i))
            return int(i);
    return -1;
}

std::optional<std::string> CPppFrameCodec::CutReceivedFrame(std::string& collected)
{
    collected = RemoveBlanks(collected);
    // A frame may take this many digits, escapes and both flags included; a longer one is no frame of ours.
    constexpr std::size_t kMaxFrameDigits = 2 * PPP_MAX_FRAME_OCTETS;

    for (;;) {
        // Any flag on an octet boundary may open a frame: the address and control octets may come escaped,
        // and a short noise fragment must not hide the start of the good frame behind it. "A7 EF F0" holds
        // the digits 7E but no flag.
        std::size_t start = std::string::npos;
        for (std::size_t i = 0; i + 1 < collected.size(); i += 2) {
            if (IsFlag(collected, i)) {
                start = i;
                break;
            }
        }
        if (start == std::string::npos) {
            // Nothing here can start a frame, so the text goes (an odd digit stays for its pair): a stream
            // without frames must not pile up.
            collected.erase(0, collected.size() - collected.size() % 2);
            return std::nullopt;
        }
        // Back-to-back flags hold an empty frame: the later flag opens the next one.
        while (start + 3 < collected.size() && IsFlag(collected, start + 2))
            start += 2;
        collected.erase(0, start);

        // The frame ends at the next flag. Inside a frame every 7E octet is escaped, so the first flag behind
        // the opening one closes it, whatever its length: a frame cut short by a lost octet then ends there
        // instead of running on through the frames behind it.
        int end = FindFrameEnd(collected, 2);
        if (end == 2) {
            collected.erase(0, 2);
            continue;
        }
        if (end < 0) {
            if (collected.size() <= kMaxFrameDigits)
                return std::nullopt;
            // Too long to be a frame: the opening flag goes, and what follows has no flag to start another.
            collected.erase(0, collected.size() - collected.size() % 2);
            return std::nullopt;
        }
        if (std::size_t(end) + 2 > kMaxFrameDigits) {
            collected.erase(0, std::size_t(end));
            continue;
        }
        std::string frame = collected.substr(0, std::size_t(end) + 2);
        // RFC 1662 lets one flag close a frame and open the next: keep it for the next search.
        collected.erase(0, std::size_t(end));
        return frame;
    }
}

bool CPppFrameCodec::CheckFrameLength(std::string_view frame)
{
    int n = 0;
    if (!HexToBytes(frame, m_byFrame, n) || n < kMinFrameOctets)
        return false;
    int length = m_byFrame[7] << 8 | m_byFrame[8];
    return n == length + kFrameOverhead;
}

bool CPppFrameCodec::CheckFrameFcs(std::string_view frame)
{
    int n = 0;
    bool good = HexToBytes(frame, m_byFrame, n) && n >= kMinFrameOctets &&
                Fcs16(m_byFrame.data() + 1, n - 4) == (m_byFrame[n - 3] | m_byFrame[n - 2] << 8);
    if (!good && m_note)
        m_note("/* checksum is wrong ,the source data is : " + std::string(frame) + " */");
    return good;
}

bool CPppFrameCodec::SplitPppFrame(std::string_view frame, std::string& protocol, std::string& code,
                                   std::string& id, std::string& data)
{
    protocol.clear();
    code.clear();
    id.clear();
    data.clear();
    if (frame.size() < 2 * std::size_t(kMinFrameOctets))
        return false;
    protocol = frame.substr(6, 4);
    code = frame.substr(10, 2);
    id = frame.substr(12, 2);
    data = frame.substr(18, frame.size() - 6 - 18);
    return true;
}

}  // namespace corv
