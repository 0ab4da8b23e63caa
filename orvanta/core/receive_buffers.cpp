#include "orvanta/core/receive_buffers.h"

#include "orvanta/core/hex_digits.h"

#include <algorithm>
#include <cstring>

namespace corv {

void BlankZeroBytes(char* text, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        text[i] = text[i] == '\0' ? ' ' : text[i];  // a select on one pointer, not a branch: vector code
}

std::string RxTextForm(std::string_view bytes)
{
    std::string text(bytes);
    BlankZeroBytes(text.data(), text.size());
    return text;
}

void ReceiveBuffers::ClearRxText()
{
    CriticalSectionLock lock(m_csRxText);
    m_strRxText.clear();
    m_rxTextStart = 0;
    m_rxZeroAt.clear();
}

void ReceiveBuffers::AppendRxText(std::string_view text)
{
    CriticalSectionLock lock(m_csRxText);
    m_strRxText.append(text);
    TrimRxTextLocked();
}

void ReceiveBuffers::AppendRxTextOf(std::string_view bytes)
{
    CriticalSectionLock lock(m_csRxText);
    const std::size_t at = m_strRxText.size();
    m_strRxText.append(bytes);
    if (std::memchr(bytes.data(), 0, bytes.size())) {
        for (std::size_t i = at; i < m_strRxText.size(); ++i) {
            if (m_strRxText[i] == '\0')
                m_rxZeroAt.push_back(i);
        }
    }
    // Blanked where they now lie, while they are still in the cache.
    BlankZeroBytes(m_strRxText.data() + at, bytes.size());
    TrimRxTextLocked();
}

void ReceiveBuffers::TrimRxTextLocked()
{
    const std::size_t held = m_strRxText.size() - m_rxTextStart;
    if (held > kRxTextLimit) {
        m_rxTextDropped += held - kRxTextLimit;
        m_rxTextStart = m_strRxText.size() - kRxTextLimit;
    }
    // Dropped text leaves the string only once there is as much of it as the limit: a stream that
    // nobody takes then moves each byte once, not the whole buffer for every block.
    while (!m_rxZeroAt.empty() && m_rxZeroAt.front() < m_rxTextStart)
        m_rxZeroAt.pop_front();
    if (m_rxTextStart >= kRxTextLimit) {
        m_strRxText.erase(0, m_rxTextStart);
        for (std::size_t& at : m_rxZeroAt)
            at -= m_rxTextStart;
        m_rxTextStart = 0;
    }
}

std::uint64_t ReceiveBuffers::RxTextDropped()
{
    CriticalSectionLock lock(m_csRxText);
    return m_rxTextDropped;
}

std::string ReceiveBuffers::TakeRxBytes()
{
    CriticalSectionLock lock(m_csRxText);
    const std::size_t start = m_rxTextStart;
    std::deque<std::size_t> zeros;
    zeros.swap(m_rxZeroAt);
    std::string out = TakeRxTextLocked();
    for (std::size_t at : zeros) {
        if (at >= start && at - start < out.size())
            out[at - start] = '\0';
    }
    return out;
}

std::string ReceiveBuffers::TakeRxText()
{
    CriticalSectionLock lock(m_csRxText);
    m_rxZeroAt.clear();
    return TakeRxTextLocked();
}

std::string ReceiveBuffers::TakeRxTextLocked()
{
    std::string out;
    if (m_rxTextStart > 0)
        out.assign(m_strRxText, m_rxTextStart);
    else
        out.swap(m_strRxText);
    m_strRxText.clear();
    m_rxTextStart = 0;
    return out;
}

std::string ReceiveBuffers::PeekRxText()
{
    CriticalSectionLock lock(m_csRxText);
    return m_strRxText.substr(m_rxTextStart);
}

std::size_t ReceiveBuffers::GetRxTextLength()
{
    CriticalSectionLock lock(m_csRxText);
    return m_strRxText.size() - m_rxTextStart;
}

void ReceiveBuffers::ClearRxHex()
{
    CriticalSectionLock lock(m_csRxHex);
    m_strRxHex.clear();
    m_rxHexBytes.clear();
}

void ReceiveBuffers::HexOfBytesLocked()
{
    if (m_rxHexBytes.empty())
        return;
    m_strRxHex += HexDigits(m_rxHexBytes);
    m_rxHexBytes.clear();
}

void ReceiveBuffers::AppendRxHexOf(std::string_view bytes)
{
    CriticalSectionLock lock(m_csRxHex);
    if (!m_strRxHex.empty()) {
        // Text of the other form is waiting: the digits go behind it the usual way.
        AppendHexTextLocked(HexDigits(bytes));
        return;
    }
    // The limit in bytes: two digits each, and the older text is cut at whole bytes.
    const std::size_t incoming = bytes.size() * 2;
    const std::size_t keep = (incoming < kRxHexLimit ? kRxHexLimit - incoming : 0) / 2;
    if (m_rxHexBytes.size() > keep) {
        const std::size_t cut = m_rxHexBytes.size() - keep;
        m_rxHexBytes.erase(0, cut);
        m_rxHexDropped += cut * 2;
    }
    m_rxHexBytes.append(bytes);
}

void ReceiveBuffers::AppendRxHex(std::string_view hex)
{
    CriticalSectionLock lock(m_csRxHex);
    HexOfBytesLocked();
    AppendHexTextLocked(hex);
}

void ReceiveBuffers::AppendHexTextLocked(std::string_view hex)
{
    // Past the limit the oldest text goes before the block is added, so only what is kept of it moves.
    // Only what is too much is dropped, never part of the new block, and the cut falls on a byte boundary
    // so the buffer still starts with a whole byte: after a blank in the spaced form, at an even count of
    // digits in the unspaced one.
    const std::size_t held = m_strRxHex.size();
    const std::size_t keep = hex.size() < kRxHexLimit ? kRxHexLimit - hex.size() : 0;
    if (held > keep) {
        std::size_t cut = held - keep;
        // Every third character of the spaced form is a blank; the unspaced form has none.
        const std::size_t from = cut >= 3 ? cut - 3 : 0;
        const bool spaced = m_strRxHex.find(' ', from) < std::min(held, cut + 3);
        if (spaced) {
            while (cut < held && cut > 0 && m_strRxHex[cut - 1] != ' ')
                ++cut;
        } else if (cut % 2 != 0 && cut < held) {
            ++cut;
        }
        m_strRxHex.erase(0, cut);
        m_rxHexDropped += cut;
    }
    m_strRxHex.append(hex);
}

std::string ReceiveBuffers::TakeRxHex()
{
    CriticalSectionLock lock(m_csRxHex);
    HexOfBytesLocked();
    std::string out;
    out.swap(m_strRxHex);
    return out;
}

std::string ReceiveBuffers::PeekRxHex()
{
    CriticalSectionLock lock(m_csRxHex);
    HexOfBytesLocked();
    return m_strRxHex;
}

std::uint64_t ReceiveBuffers::RxHexDropped()
{
    CriticalSectionLock lock(m_csRxHex);
    return m_rxHexDropped;
}

}  // namespace corv
