#include "orvanta/core/receive_buffers.h"

#include <algorithm>

namespace corv {

void ReceiveBuffers::ClearRxText()
{
    CriticalSectionLock lock(m_csRxText);
    m_strRxText.clear();
}

void ReceiveBuffers::AppendRxText(std::string_view text)
{
    CriticalSectionLock lock(m_csRxText);
    if (text.size() >= kRxTextLimit) {
        m_rxTextDropped += m_strRxText.size() + (text.size() - kRxTextLimit);
        m_strRxText.assign(text.substr(text.size() - kRxTextLimit));
        return;
    }
    const std::size_t total = m_strRxText.size() + text.size();
    if (total > kRxTextLimit) {
        const std::size_t cut = total - kRxTextLimit;
        m_strRxText.erase(0, cut);
        m_rxTextDropped += cut;
    }
    m_strRxText.append(text);
}

std::uint64_t ReceiveBuffers::RxTextDropped()
{
    CriticalSectionLock lock(m_csRxText);
    return m_rxTextDropped;
}

std::string ReceiveBuffers::TakeRxText()
{
    CriticalSectionLock lock(m_csRxText);
    std::string out;
    out.swap(m_strRxText);
    return out;
}

std::string ReceiveBuffers::PeekRxText()
{
    CriticalSectionLock lock(m_csRxText);
    return m_strRxText;
}

std::size_t ReceiveBuffers::GetRxTextLength()
{
    CriticalSectionLock lock(m_csRxText);
    return m_strRxText.size();
}

void ReceiveBuffers::ClearRxHex()
{
    CriticalSectionLock lock(m_csRxHex);
    m_strRxHex.clear();
}

void ReceiveBuffers::AppendRxHex(std::string_view hex)
{
    CriticalSectionLock lock(m_csRxHex);
    m_strRxHex.append(hex);
    if (m_strRxHex.size() <= kRxHexLimit)
        return;
    // Drop from the front only what is too much, never part of the new block, and cut at a byte boundary
    // so the buffer still starts with a whole byte: after a blank in the spaced form, at an even count of
    // digits in the unspaced one.
    const std::size_t held = m_strRxHex.size() - hex.size();
    std::size_t cut = std::min(held, m_strRxHex.size() - kRxHexLimit);
    const bool spaced = m_strRxHex.find(' ') < held;
    if (spaced) {
        while (cut < held && cut > 0 && m_strRxHex[cut - 1] != ' ')
            ++cut;
    } else if (cut % 2 != 0 && cut < held) {
        ++cut;
    }
    m_strRxHex.erase(0, cut);
    m_rxHexDropped += cut;
}

std::string ReceiveBuffers::TakeRxHex()
{
    CriticalSectionLock lock(m_csRxHex);
    std::string out;
    out.swap(m_strRxHex);
    return out;
}

std::string ReceiveBuffers::PeekRxHex()
{
    CriticalSectionLock lock(m_csRxHex);
    return m_strRxHex;
}

std::uint64_t ReceiveBuffers::RxHexDropped()
{
    CriticalSectionLock lock(m_csRxHex);
    return m_rxHexDropped;
}

}  // namespace corv
