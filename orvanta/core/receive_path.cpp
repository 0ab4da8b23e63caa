#include "orvanta/core/receive_path.h"

#include "orvanta/core/display_secrets.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/hex_digits.h"
#include "orvanta/core/rx_buffers_sink.h"
#include "orvanta/core/rx_wakeup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace corv {

namespace {

bool EndsWithLf(std::string_view text) { return !text.empty() && text.back() == '\n'; }

bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Leading decimal digits, as atoi reads them; none gives 0.
long LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value < 100000000)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

std::string RemoveChars(std::string_view text, std::string_view drop)
{
    std::string out;
    for (char c : text) {
        if (drop.find(c) == std::string_view::npos)
            out.push_back(c);
    }
    return out;
}

constexpr std::string_view kNewSmsNotice = "+CMTI: \"SM\"";
constexpr std::string_view kPdpDeact = "+JIURC: \"PDPdeact\",0";
constexpr std::string_view kJird = "+JIRD:";
constexpr std::string_view kClosed = "CLOSED";

}  // namespace

std::string SpaceHexPairs(std::string_view hex)
{
    std::string packed = RemoveChars(hex, " ");
    if (packed.size() <= 2)
        return packed;
    std::string out;
    for (std::size_t i = 0; i < packed.size(); i += 2) {
        if (i > 0)
            out.push_back(' ');
        out.append(packed, i, 2);
    }
    return out;
}

std::string StripEchoServerHeader(const std::string& payload)
{
    auto at = payload.find("CORVANE ECHO SERVER");
    if (at == std::string::npos)
        return payload;
    std::string data = payload.substr(at);
    if (data.size() >= 41 && data[20] == '[' && data[40] == ']') {
        data.erase(0, 42);
        if (data.size() >= 2 && data.compare(data.size() - 2, 2, "\r\n") == 0)
            data.resize(data.size() - 2);
    }
    return data;
}

bool ParseIpdHeader(std::string_view text, std::size_t at, IpdHeader& header)
{
    // Modules of family 0 send "IPD<n>TCP:" (or UDP) before pushed data, and echo servers are expected to
    // answer with "IPD<n>:"; both carry the length right after "IPD". A length has at most 5 digits.
    if (text.compare(at, 3, "IPD") != 0)
        return false;
    std::size_t i = at + 3;
    std::size_t digits = 0;
    std::size_t length = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 5) {
        length = length * 10 + static_cast<std::size_t>(text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (text.compare(i, 3, "TCP") == 0 || text.compare(i, 3, "UDP") == 0)
        i += 3;
    if (i >= text.size() || text[i] != ':')
        return false;
    header.headerLength = i + 1 - at;
    header.payloadLength = length;
    return true;
}

bool IpdHeaderIncomplete(std::string_view text, std::size_t at)
{
    // What follows "IPD" up to the end of the text could still become "<digits>[TCP|UDP]:".
    if (text.compare(at, 3, "IPD") != 0)
        return false;
    std::size_t i = at + 3;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 5) {
        ++i;
        ++digits;
    }
    if (i == text.size())
        return true;
    if (digits == 0)
        return false;
    std::string_view rest = text.substr(i);
    for (std::string_view kind : {std::string_view("TCP"), std::string_view("UDP")}) {
        if (rest.size() <= kind.size() && kind.starts_with(rest))
            return true;
    }
    return false;
}

ReceivePath::ReceivePath(ReceivePathSinks sinks) : m_sinks(std::move(sinks))
{
    if (!m_sinks.display)
        m_sinks.display = [](int kind, std::string_view text) { DisplayText(kind, text); };
}

void ReceivePath::RegisterLineReceiver(MessageTarget* target)
{
    std::lock_guard lock(m_csRxLineWnds);
    m_vecRxLineWnds.push_back(target);
}

void ReceivePath::SetCurrentPage(RxPage page)
{
    m_page = page;
    m_strUrcBuffer.clear();
}

void ReceivePath::OnPortRxData(std::string_view block)
{
    if (block.empty())
        return;
    if (m_sinks.display) {
        if (m_bRxAsHex)
            m_sinks.display(DISPLAY_RECEIVED, SpaceHexPairs(HexDigits(block)) + "\r\n");
        else
            DisplayMasked(block);  // zero bytes included: the hex view shows them as 00
    }
    if (m_sinks.pppOnline && m_sinks.pppFeed && m_sinks.pppOnline())
        m_sinks.pppFeed(block);
    CutLines(block);
    DispatchReceived(block);
}

void ReceivePath::DisplayMasked(std::string_view text)
{
    // A secret echoed by the module can arrive split over two blocks; each shown text is masked on its own,
    // so the end of a block that may begin a secret waits for the next block.
    if (m_heldText.empty() && !HasDisplaySecrets()) {
        m_sinks.display(DISPLAY_RECEIVED, text);
        return;
    }
    std::string shown = m_heldText;
    shown.append(text);
    const std::size_t hold = SecretPrefixTailLength(shown);
    m_heldText.assign(shown, shown.size() - hold, hold);
    shown.resize(shown.size() - hold);
    if (!shown.empty())
        m_sinks.display(DISPLAY_RECEIVED, shown);
}

void ReceivePath::CutLines(std::string_view block)
{
    // A line ends at CR LF, also when the CR ends one block and the LF starts the next: the CR is held
    // back until the following byte shows whether it ends the line. A CR or LF alone stays in the line.
    // The bytes between two line ends are stored as one run; a CR found on the way is only looked past.
    if (block.empty())
        return;
    if (m_pendingCr) {
        m_pendingCr = false;
        if (block.front() == '\n') {
            EndLine();
            block.remove_prefix(1);
        } else {
            StoreLineByte('\r');
        }
    }
    std::size_t from = 0;  // the first byte not stored yet
    std::size_t at = 0;    // where the search for the next CR goes on
    for (;;) {
        const std::size_t cr = block.find('\r', at);
        if (cr == std::string_view::npos) {
            StoreLineBytes(block.substr(from));
            return;
        }
        if (cr + 1 == block.size()) {
            StoreLineBytes(block.substr(from, cr - from));
            m_pendingCr = true;
            return;
        }
        if (block[cr + 1] == '\n') {
            StoreLineBytes(block.substr(from, cr - from));
            EndLine();
            from = cr + 2;
        }
        at = cr + 1;
    }
}

void ReceivePath::EndLine()
{
    std::string line;
    line.swap(m_line);
    BlankZeroBytes(line.data(), line.size());
    BroadcastLine(line);
}

void ReceivePath::StoreLineBytes(std::string_view run)
{
    // As StoreLineByte for each byte: the buffer starts over whenever it reaches its size.
    while (!run.empty()) {
        const std::size_t room = kLineBufferSize - m_line.size();
        if (run.size() < room) {
            m_line.append(run);
            return;
        }
        m_line.clear();
        run.remove_prefix(room);
    }
}

void ReceivePath::StoreLineByte(char c)
{
    // The line buffer holds 5120 bytes; a longer line starts over at its beginning.
    m_line.push_back(c);
    if (m_line.size() >= kLineBufferSize)
        m_line.clear();
}

void ReceivePath::BroadcastLine(const std::string& line)
{
    // A receiver's handler may register another receiver: the list is copied, not held, while sending.
    std::vector<MessageTarget*> targets;
    {
        std::lock_guard lock(m_csRxLineWnds);
        targets = m_vecRxLineWnds;
    }
    for (MessageTarget* target : targets) {
        if (target)
            target->Send(Message{WM_RX_LINE, 0, 0, line, {}});
    }
}

void ReceivePath::DispatchReceived(std::string_view block)
{
    // The shared buffer keeps the bytes as they came: its waits take the text form (zero bytes as blanks), a
    // reader of the GSM character set the bytes themselves. The text form is made on its own here only for a
    // page that reads it.
    if (m_sinks.buffers) {
        m_sinks.buffers->AppendRxTextOf(block);
        m_sinks.buffers->AppendRxHexOf(block);
    }
    if (m_sinks.wakeup)
        m_sinks.wakeup->Notify();
    const RxPage page = m_page.load();
    if (page == RxPage::Other)
        return;
    // The text form differs from the block only where it holds zero bytes: only then is it a copy.
    std::string textWithBlanks;
    std::string_view text = block;
    if (block.find('\0') != std::string_view::npos) {
        textWithBlanks = RxTextForm(block);
        text = textWithBlanks;
    }
    switch (page) {
    case RxPage::Sms:
        SmsStep(text);
        break;
    case RxPage::TcpUdp:
        TcpStep(text);
        break;
    case RxPage::Other:
        break;
    }
}

void ReceivePath::SmsStep(std::string_view text)
{
    m_strUrcBuffer += text;
    if (m_strUrcBuffer.size() > kSmsCollectLimit)
        m_strUrcBuffer.clear();
    if (!EndsWithLf(text))
        return;
    // The echo of a read command without its answer: the message itself is still coming.
    if (Contains(text, "AT+CMGR") && !Contains(text, "+CMGR:"))
        return;
    std::string collected;
    collected.swap(m_strUrcBuffer);

    // Every new-message notice for SIM storage in the collected text: "+CMTI: "SM",<index>".
    std::size_t pos = 0;
    while ((pos = collected.find(kNewSmsNotice, pos)) != std::string::npos) {
        std::size_t lf = collected.find('\n', pos);
        std::string notice = collected.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
        pos = lf == std::string::npos ? collected.size() : lf;
        std::size_t comma = notice.rfind(',');
        if (comma == std::string::npos)
            continue;
        std::string index = notice.substr(comma + 1);
        index.erase(0, index.find_first_not_of(' '));
        index = RemoveChars(index, "\r\n");
        if (index.empty())
            continue;
        if (m_sinks.display) {
            m_sinks.display(DISPLAY_NOTE,
                            "/* New message arrived, saved in SIM storage and index number is " + index +
                                " (if module can't receive messages, you may check the storage is full or not)*/");
        }
        long number = LeadingNumber(index);
        if (number >= 0 && m_sinks.pushNewMessageIndex)
            m_sinks.pushNewMessageIndex(static_cast<int>(number));
    }
}

void ReceivePath::HandPayload(std::string payload)
{
    if (m_sinks.tcpEchoMode && m_sinks.tcpEchoMode())
        payload = StripEchoServerHeader(payload);
    if (m_sinks.tcpAppendReceived)
        m_sinks.tcpAppendReceived(payload);
}

void ReceivePath::TcpStep(std::string_view text)
{
    m_strUrcBuffer += text;
    if (m_strUrcBuffer.size() > kTcpCollectLimit) {
        // The limit must not cut a data block the module may hand over: its header and data together pass
        // 1500 characters as soon as the page's largest send comes back. What came before such a header is
        // dropped instead; a header that announces more, or none at all, empties the text as before.
        const std::size_t header = PendingDataHeader();
        if (header == std::string::npos)
            m_strUrcBuffer.clear();
        else
            m_strUrcBuffer.erase(0, header);
    }
    if (m_family == 0)
        TcpStepFamily0();
    else
        TcpStepJird();
}

std::size_t ReceivePath::PendingDataHeader() const
{
    // The first data header the step would take, as the step finds it.
    const std::string& c = m_strUrcBuffer;
    if (m_family == 0) {
        for (std::size_t at = c.find("IPD"); at != std::string::npos; at = c.find("IPD", at + 1)) {
            if (at > 0 && c[at - 1] != '\n')
                continue;
            IpdHeader header;
            if (ParseIpdHeader(c, at, header))
                return header.payloadLength <= kLargestDataBlock ? at : std::string::npos;
            if (IpdHeaderIncomplete(c, at))
                return at;
        }
        return std::string::npos;
    }
    const std::size_t jird = c.find(kJird);
    if (jird == std::string::npos)
        return std::string::npos;
    const std::size_t colon = jird + kJird.size() - 1;
    const std::size_t lf = c.find('\n', colon);
    if (lf == std::string::npos)
        return colon + 1 + 8 >= c.size() ? jird : std::string::npos;  // the length is still coming
    const long length = LeadingNumber(RemoveChars(std::string_view(c).substr(colon + 1, lf - colon - 1), " \r\n"));
    return length >= 0 && static_cast<std::size_t>(length) <= kLargestDataBlock ? jird : std::string::npos;
}

void ReceivePath::TcpStepFamily0()
{
    // Every complete data block in the collected text is handed over, not only the first. A data header
    // counts only at the start of a line (or where the last payload ended): "IPD" inside an echoed command
    // or other text is no header and must not hold up the data and notices after it.
    for (;;) {
        const std::string& c = m_strUrcBuffer;
        std::size_t ipd = std::string::npos;
        IpdHeader header;
        bool waitForHeader = false;
        for (std::size_t at = c.find("IPD"); at != std::string::npos; at = c.find("IPD", at + 1)) {
            if (at > 0 && c[at - 1] != '\n')
                continue;
            if (ParseIpdHeader(c, at, header)) {
                ipd = at;
                break;
            }
            if (IpdHeaderIncomplete(c, at)) {
                waitForHeader = true;  // the rest of the header is still coming
                break;
            }
        }
        if (waitForHeader)
            return;
        if (ipd == std::string::npos) {
            std::size_t closed = c.find(kClosed);
            if (EndsWithLf(c) && closed != std::string::npos) {
                if (m_sinks.tcpSetConnClosed)
                    m_sinks.tcpSetConnClosed();
                m_strUrcBuffer = closed + 7 < c.size() ? c.substr(closed + 7) : std::string();
            }
            return;
        }
        std::size_t dataAt = ipd + header.headerLength;
        if (c.size() - dataAt < header.payloadLength)
            return;  // the rest of the data is still coming
        std::string payload = c.substr(dataAt, header.payloadLength);
        m_strUrcBuffer = c.substr(dataAt + header.payloadLength);
        HandPayload(std::move(payload));
        if (m_sinks.display)
            m_sinks.display(DISPLAY_RECEIVED, "\r\n");
    }
}

void ReceivePath::TcpStepJird()
{
    // Families 1 and 2: "+JIURC: "PDPdeact",0" when the context is gone, read answers
    // "+JIRD: <n>\r\n<n bytes>\r\n\r\nOK", and "CLOSED". Notices are taken in the order they came, so a
    // read answer in front of the deactivation notice is still handed over, and every complete read
    // answer is, not only the first.
    for (;;) {
        const std::string& c = m_strUrcBuffer;
        std::size_t deact = c.find(kPdpDeact);
        std::size_t jird = c.find(kJird);
        if (jird != std::string::npos && (deact == std::string::npos || jird < deact)) {
            std::size_t colon = jird + kJird.size() - 1;
            std::size_t lf = c.find('\n', colon);
            if (lf != std::string::npos) {
                long length =
                    LeadingNumber(RemoveChars(std::string_view(c).substr(colon + 1, lf - colon - 1), " \r\n"));
                std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
                if (c.size() - (lf + 1) >= n) {
                    std::string payload = c.substr(lf + 1, n);
                    m_strUrcBuffer = c.substr(lf + 1 + n);
                    HandPayload(std::move(payload));
                    continue;
                }
            }
            if (deact == std::string::npos)
                return;  // the rest of the data is still coming
            // The context went away before the data was complete: that data will not come.
        }
        if (deact != std::string::npos) {
            if (m_sinks.tcpSetPdpDeactivated)
                m_sinks.tcpSetPdpDeactivated();
            m_strUrcBuffer = c.substr(deact + kPdpDeact.size());
            continue;
        }
        if (EndsWithLf(c)) {
            std::string upper = c;
            for (char& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            std::size_t closed = upper.find(kClosed);
            if (closed != std::string::npos) {
                if (m_sinks.tcpSetConnClosed)
                    m_sinks.tcpSetConnClosed();
                m_strUrcBuffer = closed + 7 < upper.size() ? upper.substr(closed + 7) : std::string();
            }
        }
        return;
    }
}

}  // namespace corv
