#include "orvanta/messaging/sms/sms_reply.h"

#include "orvanta/core/modem_lines.h"
#include "orvanta/messaging/sms/gsm_alphabet.h"
#include "orvanta/messaging/sms/sms_pdu.h"
#include "orvanta/messaging/sms/sms_text.h"
#include "platform/hex.h"
#include "platform/utf.h"

#include <algorithm>
#include <optional>

namespace corv {
namespace {

constexpr char kGsmEscape = 0x1B;

// One complete line of received text: [begin, end) without its CR and LF; `next` is where the following
// line starts.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

std::optional<Line> LineAt(std::string_view text, std::size_t pos)
{
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos)
        return std::nullopt;
    Line line{pos, lf, lf + 1};
    while (line.begin < line.end && text[line.begin] == '\r')
        ++line.begin;
    while (line.end > line.begin && text[line.end - 1] == '\r')
        --line.end;
    return line;
}

std::string_view View(std::string_view text, const Line& line)
{
    return text.substr(line.begin, line.end - line.begin);
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The final result a whole line stands for, or Incomplete.
ReplyState FinalOf(std::string_view line)
{
    line = Trim(line);
    if (line == "OK")
        return ReplyState::Ok;
    if (line == "ERROR" || line.starts_with("+CMS ERROR:") || line.starts_with("+CME ERROR:"))
        return ReplyState::Error;
    return ReplyState::Incomplete;
}

struct Field {
    std::string text;
    bool quoted = false;
};

// The comma-separated fields after "<prefix>"; commas inside double quotes belong to the field.
std::vector<Field> SplitHeader(std::string_view header, std::string_view prefix)
{
    std::vector<Field> fields;
    header.remove_prefix(std::min(prefix.size(), header.size()));
    Field current;
    bool inQuotes = false;
    std::string raw;
    auto finish = [&] {
        std::string_view t = Trim(raw);
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
            current.text = std::string(t.substr(1, t.size() - 2));
            current.quoted = true;
        } else {
            current.text = std::string(t);
        }
        fields.push_back(current);
        current = Field{};
        raw.clear();
    };
    for (char c : header) {
        if (c == '"')
            inQuotes = !inQuotes;
        if (c == ',' && !inQuotes)
            finish();
        else
            raw += c;
    }
    finish();
    return fields;
}

bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The <length> of a text-mode header when it bounds the text: header values shown, a character count
// (not hex), and as many fields as the header with values has.
std::optional<std::size_t> TextLength(const std::vector<Field>& fields, std::size_t fieldsWithLength,
                                      const SmsReplyFormat& format)
{
    if (!format.headerValues || (format.charset != "GSM" && format.charset != "IRA"))
        return std::nullopt;
    if (fields.size() < fieldsWithLength || fields.back().quoted || !AllDigits(fields.back().text) ||
        fields.back().text.size() > 5)
        return std::nullopt;
    return static_cast<std::size_t>(std::stoul(fields.back().text));
}

// Byte offset after `count` characters from `pos`, or npos when the text is shorter. A character is a UTF-8
// sequence, in the GSM set a byte, or ESC and the code of the extension table that follows it.
std::size_t AfterCharacters(std::string_view text, std::size_t pos, std::size_t count, bool gsm)
{
    while (count > 0) {
        if (pos >= text.size())
            return std::string_view::npos;
        if (gsm) {
            pos += text[pos] == kGsmEscape && pos + 1 < text.size() ? 2 : 1;
        } else {
            ++pos;
            while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
                ++pos;
        }
        --count;
    }
    return pos;
}

// UCS2 hex text as UTF-8: four hex digits per UTF-16 unit, a character outside the basic plane a high unit
// followed by a low one. Nothing when the text is not whole units of hex digits or holds half of a pair.
std::optional<std::string> Ucs2UnitsToText(std::string_view hex)
{
    if (hex.size() % 4 != 0)
        return std::nullopt;
    std::u16string units;
    units.reserve(hex.size() / 4);
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        unsigned unit = 0;
        for (std::size_t k = i; k < i + 4; ++k) {
            const int digit = HexDigitValue(hex[k]);
            if (digit < 0)
                return std::nullopt;
            unit = unit << 4 | static_cast<unsigned>(digit);
        }
        units += static_cast<char16_t>(unit);
    }
    // Half of a pair becomes U+FFFD in UTF-8: the units of such a text do not come back from it.
    std::string text = Utf16ToUtf8(units);
    if (Utf8ToUtf16(text) != units)
        return std::nullopt;
    return text;
}

// Text the module gave in the character set of the read. In "GSM" every byte is a code of the default
// alphabet and ESC leads one of the extension table; a byte above 0x7F is no code of that set, and a reply
// holding one is shown as it came. In "UCS2" the text comes as hex UTF-16 units; a text that is not whole
// units is shown as it came.
std::string FromCharset(std::string_view text, const SmsReplyFormat& format)
{
    if (format.charset == "UCS2") {
        auto decoded = Ucs2UnitsToText(text);
        return decoded ? std::move(*decoded) : std::string(text);
    }
    if (format.charset != "GSM")
        return std::string(text);
    const bool sevenBit =
        std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    if (!sevenBit)
        return std::string(text);
    const std::vector<uint8_t> septets(text.begin(), text.end());
    return GsmSeptetsToText(septets);
}

struct Body {
    std::string content;
    std::size_t rest = 0;  // where the text after the message starts
};

// The message text that starts at `pos`. With a length it is exactly that many characters; otherwise its
// lines run up to the empty line before a final result or, in a listing, up to the next "+CMGL:" line.
// Nothing while the text is not complete yet.
std::optional<Body> TextBody(std::string_view text, std::size_t pos, std::optional<std::size_t> length, bool listing,
                             const SmsReplyFormat& format)
{
    if (length) {
        const std::size_t end = AfterCharacters(text, pos, *length, format.charset == "GSM");
        if (end == std::string_view::npos)
            return std::nullopt;
        if (end + 2 <= text.size() && text.substr(end, 2) == "\r\n")
            return Body{std::string(text.substr(pos, end - pos)), end + 2};
        if (end + 2 > text.size() && std::string_view("\r\n").starts_with(text.substr(end)))
            return std::nullopt;
        // The count does not fit the text: read it by its lines instead.
    }
    std::vector<std::string_view> lines;
    std::size_t at = pos;
    for (auto line = LineAt(text, at); line; line = LineAt(text, at)) {
        std::string_view raw = text.substr(at, line->next - at);
        while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r'))
            raw.remove_suffix(1);
        const bool closes = (listing && View(text, *line).starts_with("+CMGL:")) ||
                            (FinalOf(View(text, *line)) != ReplyState::Incomplete && !lines.empty() &&
                             lines.back().empty());
        if (closes) {
            while (!lines.empty() && lines.back().empty())
                lines.pop_back();
            Body body;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i)
                    body.content += "\r\n";
                body.content += lines[i];
            }
            body.rest = at;
            return body;
        }
        lines.push_back(raw);
        at = line->next;
    }
    return std::nullopt;
}

std::string DecodeNumber(std::string number, const SmsReplyFormat& format)
{
    if (format.charset == "GSM") {
        number = FromCharset(number, format);
    } else if (format.charset == "HEX") {
        number = HexPairsToText(number);
    } else if (format.charset == "UCS2") {
        auto text = Ucs2HexToText(number);
        if (text)
            number = *text;
    }
    // The number stays as the module gives it: a leading "+" marks an international number, as the PDU
    // form's type of address does.
    return number;
}

void FillFromPdu(std::string_view pdu, SmsMessageRow& row)
{
    if (pdu.empty())
        return;
    auto decoded = DecodeSmsPdu(pdu);
    if (!decoded) {
        // The line stays visible with the reason, so nothing of what the module sent is lost.
        row.content = "(PDU not decoded: " + decoded.error().text + ") " + std::string(pdu);
        return;
    }
    // An international number shows with its "+", as the text mode shows the same message.
    row.addresser = decoded->Tpa;
    if ((decoded->TpaToa & 0x70) == 0x10 && !row.addresser.empty() && row.addresser.front() != '+')
        row.addresser.insert(0, 1, '+');
    row.time = FormatSmsTimestamp(decoded->TpScts);
    // The time stamp's digits carry the zone's size only; a zone west of UTC shows with its minus sign, as
    // the module's text mode writes it ("-20": five hours west).
    if (decoded->TpSctsZone < 0 && decoded->TpScts.size() == 14 && !row.time.empty() && row.time[row.time.size() - 3] == '+')
        row.time[row.time.size() - 3] = '-';
    // 8-bit data has no character set of its own: every octet is shown as a single-byte code page shows it.
    const SmsDataCoding coding = SmsDataCodingFromDcs(decoded->TpDcs);
    if (coding.compressed || coding.alphabet == SmsAlphabet::Data8Bit)
        row.content = SingleByteToUtf8(decoded->TpUd);
    else
        row.content = decoded->TpUd;
}

// A zero byte that no character set took for a character ("@" of the GSM set) shows as a blank, as the
// data view shows it.
void ZeroBytesAsBlanks(SmsMessageRow& row)
{
    for (std::string* text : {&row.index, &row.time, &row.addresser, &row.status, &row.content})
        std::replace(text->begin(), text->end(), '\0', ' ');
}

// One "+CMGR:" / "+CMGL:" record whose header line is `header`: the row and where the text after it starts.
struct Record {
    SmsMessageRow row;
    std::size_t rest = 0;
    bool usable = true;  // a PDU listing entry without its fields is skipped
};

std::optional<Record> ReadRecord(std::string_view text, const Line& header, bool listing, const SmsReplyFormat& format)
{
    const auto fields = SplitHeader(View(text, header), listing ? "+CMGL:" : "+CMGR:");
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : Field{}; };
    Record r;
    if (format.pduMode) {
        if (listing && fields.size() < 4) {
            // Not an entry header: the line after it is not its PDU.
            r.usable = false;
            r.rest = header.next;
            return r;
        }
        auto pduLine = LineAt(text, header.next);
        if (!pduLine)
            return std::nullopt;
        r.rest = pduLine->next;
        const std::size_t statusField = listing ? 1 : 0;
        if (listing)
            r.row.index = field(0).text;
        r.row.status = PduStatusName(field(statusField).text);
        std::string pdu(View(text, *pduLine));
        pdu.erase(std::remove(pdu.begin(), pdu.end(), ' '), pdu.end());
        FillFromPdu(pdu, r.row);
        ZeroBytesAsBlanks(r.row);
        return r;
    }
    const std::size_t base = listing ? 1 : 0;
    const std::size_t timeField = base + 3;
    auto body = TextBody(text, header.next, TextLength(fields, listing ? 7 : 11, format), listing, format);
    if (!body)
        return std::nullopt;
    r.rest = body->rest;
    if (listing)
        r.row.index = field(0).text;
    r.row.status = field(base).text;
    r.row.addresser = DecodeNumber(field(base + 1).text, format);
    r.row.time = field(timeField).quoted ? field(timeField).text : std::string();
    r.row.content = FromCharset(body->content, format);
    ZeroBytesAsBlanks(r.row);
    return r;
}

// Walks a +CMGR reply: the record, if any, and the final result after it.
struct CmgrWalk {
    ReplyCheck check;
    std::optional<Record> record;
};

CmgrWalk WalkCmgr(std::string_view gathered, const SmsReplyFormat& format)
{
    CmgrWalk walk;
    std::size_t at = 0;
    for (auto line = LineAt(gathered, at); line; line = LineAt(gathered, at)) {
        std::string_view view = View(gathered, *line);
        if (!walk.record && view.starts_with("+CMGR:")) {
            walk.record = ReadRecord(gathered, *line, false, format);
            if (!walk.record)
                return walk;  // the text is still arriving
            at = walk.record->rest;
            continue;
        }
        const ReplyState final = FinalOf(view);
        if (final != ReplyState::Incomplete) {
            walk.check.state = final;
            return walk;
        }
        at = line->next;
    }
    return walk;
}

}  // namespace

std::string PduStatusName(std::string_view digit)
{
    digit = Trim(digit);
    if (digit == "0")
        return "REC UNREAD";
    if (digit == "1")
        return "REC READ";
    if (digit == "2")
        return "STO UNSENT";
    if (digit == "3")
        return "STO SENT";
    return "ALL";
}

ReplyCheck CheckCmgrReply(std::string_view gathered, std::string_view command, const SmsReplyFormat& format)
{
    // What came before the echo is not this command's reply.
    if (!command.empty()) {
        const std::size_t echo = gathered.find(command);
        if (echo != std::string_view::npos)
            gathered.remove_prefix(echo + command.size());
    }
    return WalkCmgr(gathered, format).check;
}

std::optional<SmsMessageRow> ParseCmgrReply(std::string_view gathered, std::string_view command, int index,
                                            const SmsReplyFormat& format)
{
    if (!command.empty()) {
        const std::size_t echo = gathered.find(command);
        if (echo != std::string_view::npos)
            gathered.remove_prefix(echo + command.size());
    }
    CmgrWalk walk = WalkCmgr(gathered, format);
    if (!walk.record)
        return std::nullopt;
    walk.record->row.index = std::to_string(index);
    return walk.record->row;
}

CmglCollector::CmglCollector(std::string command, SmsReplyFormat format)
    : m_command(std::move(command)), m_format(std::move(format))
{
}

std::vector<SmsMessageRow> CmglCollector::Feed(std::string_view text)
{
    std::vector<SmsMessageRow> out;
    if (Finished())
        return out;
    m_text += text;
    while (TakeOne(out)) {
    }
    return out;
}

bool CmglCollector::TakeOne(std::vector<SmsMessageRow>& out)
{
    auto line = LineAt(m_text, 0);
    if (!line)
        return false;
    std::string_view view = View(m_text, *line);
    if (view.starts_with("+CMGL:")) {
        auto record = ReadRecord(m_text, *line, true, m_format);
        if (!record)
            return false;
        if (record->usable && !record->row.index.empty())
            out.push_back(std::move(record->row));
        m_text.erase(0, record->rest);
        return true;
    }
    const ReplyState final = FinalOf(view);
    if (final != ReplyState::Incomplete) {
        m_state = final;
        m_text.clear();
        return false;
    }
    // The echo, empty lines and anything else between the entries.
    m_text.erase(0, line->next);
    return true;
}

std::optional<int> ParseCpmsUsed(std::string_view gathered)
{
    std::size_t at = 0;
    for (auto line = LineAt(gathered, at); line; line = LineAt(gathered, at)) {
        std::string_view view = View(gathered, *line);
        if (view.starts_with("+CPMS:")) {
            auto fields = SplitHeader(view, "+CPMS:");
            if (fields.empty() || !AllDigits(fields[0].text) || fields[0].text.size() > 6)
                return std::nullopt;
            return std::stoi(fields[0].text);
        }
        at = line->next;
    }
    return std::nullopt;
}

}  // namespace corv
