/*
 * Reads the module's TCP/IP replies and notices and checks the values that go into its commands.
 * Most reply parsers take the lines made by TcpReplyLines, look for a prefix, split the rest at
 * commas and return nothing or a neutral value when no line fits. The two read-reply functions
 * work on the raw text instead, because data may hold line breaks and result words of its own:
 * JirdReplyEnd tells when the reply is complete, and CutJirdReply then takes the data out. Nothing
 * is kept between calls.
 */
#include "orvanta/dataconn/tcpip/tcpudp_replies.h"

#include "platform/format.h"

#include "orvanta/core/reply_classifier.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace corv {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::string Trim(std::string_view text)
{
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(b, e - b + 1));
}

// Returns at least one field, since an empty text gives one empty field, and keeps empty fields in
// place: "1,,3" gives "1", "" and "3". Quotes have no meaning here, so a comma inside quotes also
// splits.
std::vector<std::string> SplitCommas(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        out.push_back(Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                             : comma - start)));
        if (comma == std::string_view::npos)
            return out;
        start = comma + 1;
    }
}

std::optional<long> Number(std::string_view text) { return ParseWholeNumber(text); }

bool ThreeDots(std::string_view text) { return std::count(text.begin(), text.end(), '.') == 3; }

bool Printable(std::string_view value)
{
    // The unsigned value lets bytes from 0x80 up pass; as negative chars they would fall below
    // 0x20. An empty value passes too.
    return std::none_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '"';
    });
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    // toupper is defined only for unsigned char values and EOF, hence the cast.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::vector<std::string> TcpReplyLines(std::string_view gathered, std::string_view command)
{
    std::vector<std::string> out;
    for (std::string_view line : ReplyLines(gathered, command))
        out.emplace_back(line);
    return out;
}

bool CpinReady(const std::vector<std::string>& lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return Trim(l) == "+CPIN: READY"; });
}

CgregState CheckCgregRead(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines) {
        if (!StartsWith(l, "+CGREG:"))
            continue;
        std::vector<std::string> f = SplitCommas(std::string_view(l).substr(7));
        // The first "+CGREG:" line decides. One with a single field, such as "+CGREG: 1", has no
        // status in second place and counts as not registered, which differs from having no line
        // at all.
        if (f.size() < 2)
            return CgregState::NotRegistered;
        return f[1] == "1" || f[1] == "5" ? CgregState::Registered : CgregState::NotRegistered;
    }
    return CgregState::NoLine;
}

std::optional<JiactStatus> ParseJiactRead(const std::vector<std::string>& lines)
{
    // +JIACT: 1,1,1,"10.64.12.7"
    for (const std::string& l : lines) {
        if (!StartsWith(l, "+JIACT:"))
            continue;
        // The sample line gives the fields 1, 1, 1 and the quoted address; the second is the
        // state. A line that fails one of the tests below is skipped, so a later one can still
        // answer.
        std::vector<std::string> f = SplitCommas(std::string_view(l).substr(7));
        if (f.size() < 4)
            continue;
        const std::string& quoted = f[3];
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
            continue;
        std::string address = quoted.substr(1, quoted.size() - 2);
        auto state = Number(f[1]);
        if (!state || !ThreeDots(address))
            continue;
        return JiactStatus{static_cast<int>(*state), address};
    }
    return std::nullopt;
}

std::optional<int> ParseJiopenResult(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines) {
        if (!StartsWith(l, "+JIOPEN:"))
            continue;
        std::vector<std::string> f = SplitCommas(std::string_view(l).substr(8));
        if (f.size() < 2)
            continue;
        // "+JIOPEN: 1,0" gives 0. When the second field is not a number the search goes on to the
        // next line.
        if (auto code = Number(f[1]))
            return static_cast<int>(*code);
    }
    return std::nullopt;
}

bool JiopenOpened(int code) { return code == 0 || code == -11; }

std::optional<std::string> ParseJilocipExec(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines) {
        std::string t = Trim(l);
        // The digit and dot test passes over other text that happens to hold three dots. The size
        // of each number is not checked.
        if (ThreeDots(t) && std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit((unsigned char)c) || c == '.'; }))
            return t;
    }
    return std::nullopt;
}

std::string ParseJicsgpRead(const std::vector<std::string>& lines)
{
    // Looks at no more than the two characters after the colon: from "+JICSGP: 1,..." it takes "
    // 1" and returns "1".
    for (const std::string& l : lines)
        if (StartsWith(l, "+JICSGP:"))
            return Trim(std::string_view(l).substr(8, 2));
    return {};
}

std::optional<long> ParseAckRead(const std::vector<std::string>& lines, std::string_view prefix)
{
    for (const std::string& l : lines) {
        if (!StartsWith(l, prefix))
            continue;
        std::vector<std::string> f = SplitCommas(std::string_view(l).substr(prefix.size()));
        if (f.size() < 3)
            continue;
        // "+JISACK: 100,60,40" gives 40. Lines with too few fields are skipped, but the first one
        // with three decides, even when its third field is no number.
        return Number(f[2]);
    }
    return std::nullopt;
}

// Tells a line that is no data notice (None) from one that starts like a notice but cannot be used
// (Ignored). With a connection number alone it is Buffer, with a length as well it is Push;
// "+JIURC: \"recv\",0,12" gives Push, connection "0", length 12.
RecvNotice ClassifyRecvNotice(std::string_view line)
{
    constexpr std::string_view kRecv = "+JIURC: \"recv\"";
    RecvNotice n;
    std::string t = Trim(line);
    if (!StartsWith(t, kRecv))
        return n;
    std::string_view rest = std::string_view(t).substr(kRecv.size());
    // The comma must follow at once, so longer text after the closing quote is not taken for a
    // connection number.
    if (rest.empty() || rest.front() != ',') {
        n.kind = RecvNotice::Ignored;
        return n;
    }
    std::vector<std::string> f = SplitCommas(rest.substr(1));
    if (f.empty() || f[0].empty() || !Number(f[0])) {
        n.kind = RecvNotice::Ignored;
        return n;
    }
    n.connId = f[0];
    if (f.size() == 1) {
        n.kind = RecvNotice::Buffer;
        return n;
    }
    auto length = Number(f[1]);
    // A length of 0 is still a Push; only a negative or unreadable one is ignored.
    if (!length || *length < 0) {
        n.kind = RecvNotice::Ignored;
        return n;
    }
    n.kind = RecvNotice::Push;
    n.length = *length;
    return n;
}

std::optional<std::string> CutJirdReply(std::string_view reply)
{
    std::size_t at = reply.find("+JIRD:");
    // The first "+JIRD:" must stand at the start of a line, or the whole reply is refused.
    if (at == std::string_view::npos || (at > 0 && reply[at - 1] != '\n'))
        return std::nullopt;
    std::size_t lf = reply.find('\n', at);
    // Searched from the end, so an OK line inside the data is not taken for the final one.
    std::size_t ok = reply.rfind("\r\nOK");
    // In "+JIRD: 0\r\nOK" the OK match starts at 8, before the line feed at 9, so there is no data
    // part and nothing is returned.
    if (lf == std::string_view::npos || ok == std::string_view::npos || ok < lf)
        return std::nullopt;
    std::size_t dataAt = lf + 1;
    auto length = Number(reply.substr(at + 6, lf - at - 6));
    // The length tells where the data ends, so data that holds "OK" itself is kept whole.
    if (length && *length >= 0 && dataAt + static_cast<std::size_t>(*length) <= reply.size())
        return std::string(reply.substr(dataAt, static_cast<std::size_t>(*length)));
    // Without a usable length: up to the CR LF CR LF in front of the final OK.
    std::size_t end = ok >= 2 && ok - 2 >= dataAt ? ok - 2 : dataAt;
    // For "+JIRD: x\r\nhello\r\n\r\nOK" the data starts at 10 and the OK match at 17, so the end
    // is 15 and "hello" is returned. With fewer than two characters between data start and OK
    // match the result is empty.
    return std::string(reply.substr(dataAt, end - dataAt));
}

// Meant to be called again on the whole text as it grows; it starts from the beginning each time
// and keeps no position.
JirdReplyState JirdReplyEnd(std::string_view gathered)
{
    std::size_t from = 0;  // where the module's final result may start
    std::size_t at = gathered.find("+JIRD:");
    // Passes over matches in the middle of a line and takes the first at a line start. Without
    // one, the scan for a result starts at the beginning of the text.
    while (at != std::string_view::npos && at > 0 && gathered[at - 1] != '\n')
        at = gathered.find("+JIRD:", at + 1);
    if (at != std::string_view::npos) {
        std::size_t lf = gathered.find('\n', at);
        // The length may still be cut off, so it is not read until its line has ended.
        if (lf == std::string_view::npos)
            return JirdReplyState::Incomplete;
        from = lf + 1;
        auto length = Number(gathered.substr(at + 6, lf - at - 6));
        if (length && *length >= 0) {
            // The subtraction cannot wrap, because the line feed was found inside the text and
            // from is at most its size.
            if (gathered.size() - from < static_cast<std::size_t>(*length))
                return JirdReplyState::Incomplete;
            // Jumping over the announced data is what keeps result words inside it from ending the
            // reply.
            from += static_cast<std::size_t>(*length);
        }
    }
    // Whole lines only, from there on.
    for (std::size_t lf = gathered.find('\n', from); lf != std::string_view::npos;
         from = lf + 1, lf = gathered.find('\n', from)) {
        // The line breaks between data and OK give empty lines, which match nothing. An OK whose
        // line feed has not arrived is not seen yet.
        const std::string line = Trim(gathered.substr(from, lf - from));
        if (line == "OK")
            return JirdReplyState::Complete;
        if (line == "ERROR" || StartsWith(line, "+CME ERROR"))
            return JirdReplyState::Failed;
    }
    return JirdReplyState::Incomplete;
}

bool IsConnClosedNotice(std::string_view line)
{
    // Upper case makes the match independent of how the module writes the word. The deactivation
    // notice below is compared exactly, letter case included.
    std::string t = Upper(Trim(line));
    return t == "CLOSED" || StartsWith(t, "+JIURC: \"CLOSED\",");
}

bool IsPdpDeactNotice(std::string_view line) { return Trim(line) == "+JIURC: \"PDPdeact\",0"; }

std::string ImeiFromGsn(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines) {
        std::string t = Trim(l);
        // The empty test is needed because all_of is true for an empty string.
        if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit((unsigned char)c); }))
            return t;
    }
    return {};
}

std::string EchoRequest(std::string imei)
{
    if (imei.empty())
        imei = "000000000000001";
    return "$ECHO&IMEI=" + imei + "\r\n";
}

std::optional<std::string> CheckContextFields(std::string_view apn, std::string_view user, std::string_view password)
{
    // The values are checked in order, so the user sees the first problem only. Empty values are
    // accepted.
    if (!Printable(apn))
        return "The APN may not hold quotes or control characters!";
    if (!Printable(user))
        return "The user name may not hold quotes or control characters!";
    if (!Printable(password))
        return "The password may not hold quotes or control characters!";
    return std::nullopt;
}

std::optional<std::string> CheckServerAddress(std::string_view address, bool isIp)
{
    if (isIp) {
        std::string text(address);
        int octets = 0;
        std::size_t start = 0;
        bool good = !text.empty();
        // Takes one part per round and stops at the first bad one. "1.2.3." fails on its empty
        // last part, while "1.2.3" and "1.2.3.4.5" have good parts but fail the count of four.
        while (good) {
            std::size_t dot = text.find('.', start);
            std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            auto value = Number(part);
            good = !part.empty() && part.size() <= 3 &&
                   std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit((unsigned char)c); }) &&
                   value && *value <= 255;
            ++octets;
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (good && octets == 4)
            return std::nullopt;
        return "The server IP address is invalid!";
    }
    // Apart from the character set, only the total length and the first character are tested, not
    // the single labels between dots.
    bool good = !address.empty() && address.size() <= 253 && address.front() != '-' && address.front() != '.' &&
                std::all_of(address.begin(), address.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
                });
    if (good)
        return std::nullopt;
    return "The server name is invalid!";
}

std::optional<std::string> CheckServerPort(std::string_view port)
{
    auto value = Number(port);
    bool digits = !port.empty() && std::all_of(port.begin(), port.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    // The digit test refuses "+80" and an empty port, the range test refuses 0 and 65536.
    if (digits && port.size() <= 5 && value && *value >= 1 && *value <= 65535)
        return std::nullopt;
    return "The server port is invalid!";
}

}  // namespace corv
