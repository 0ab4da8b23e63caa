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
    m_strRxText.append(text);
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
    // Drop from the front only what is too much, never part of the new block, and cut after a blank so
    // the buffer still starts with a whole "xx " byte.
    const std::size_t held = m_strRxHex.size() - hex.size();
    std::size_t cut = std::min(held, m_strRxHex.size() - kRxHexLimit);
    while (cut < held && cut > 0 && m_strRxHex[cut - 1] != ' ')
        ++cut;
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
