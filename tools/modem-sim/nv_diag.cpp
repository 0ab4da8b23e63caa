/*
 * Answers diagnostic requests from a table of NV items. Install hands the device a callback into
 * Answer, which recognises a request by its code and exact size and returns the reply body, or
 * nullopt for anything else. Mode, items and the log of writes share one mutex, so a test can read
 * or replace them while the device is being served.
 */
#include "tools/modem-sim/nv_diag.h"

namespace corv::modemsim {
namespace {

// Code, item (2), index (1), data block (128) and status (2): 134 bytes, for requests and replies
// alike.
constexpr std::size_t kNvFrame = 1 + 2 + 1 + 128 + 2;

int Le16(const std::string& body, std::size_t at)
{
    // The casts keep a byte of 0x80 or more from being sign-extended into the result.
    return static_cast<std::uint8_t>(body[at]) | static_cast<std::uint8_t>(body[at + 1]) << 8;
}

}  // namespace

void NvDiagService::Install(DmssDevice& device)
{
    device.SetDiagService([this](const std::string& body) { return Answer(body); });
}

std::optional<std::string> NvDiagService::Answer(const std::string& body)
{
    // An empty body reads the string's terminating zero here, matches no code and ends in nullopt.
    const auto code = static_cast<std::uint8_t>(body[0]);
    std::lock_guard lock(m_mutex);
    if (code == 0x29 && body.size() == 3) {
        const int mode = Le16(body, 1);
        if (mode == 3) {
            m_ftm = true;
            m_operatingMode = 3;
        } else if (mode == 4) {
            m_ftm = false;
            m_operatingMode = 5;
        }
        // Any other mode changes nothing and is echoed just the same.
        return body;
    }
    if (code == 0xF1 && body.size() == 1)
        return std::string{static_cast<char>(0xF1), static_cast<char>(m_operatingMode), static_cast<char>(m_ftm)};
    if ((code != 0x26 && code != 0x27) || body.size() != kNvFrame)
        return std::nullopt;
    const int item = Le16(body, 1);
    const auto index = static_cast<std::size_t>(static_cast<std::uint8_t>(body[3]));
    std::string reply = body;
    auto it = m_items.find(item);
    const bool present = it != m_items.end() && index < it->second.values.size();
    // The status is little-endian, 5 for a missing item or index. Such a reply carries the
    // request's own block back.
    reply[kNvFrame - 2] = present ? 0 : 5;
    reply[kNvFrame - 1] = 0;
    if (!present)
        return reply;
    std::vector<std::uint8_t>& value = it->second.values[index];
    if (code == 0x26) {
        std::string block(128, '\0');
        std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(value.size(), 128)),
                  block.begin());
        reply.replace(4, 128, block);
    } else {
        // The item's length decides how much of the block is stored: with length 9, bytes 4 to 12
        // are taken and the rest is ignored. A write replaces a value that exists and never adds
        // an index.
        const auto length = static_cast<std::size_t>(std::min(it->second.length, 128));
        value.assign(body.begin() + 4, body.begin() + 4 + static_cast<std::ptrdiff_t>(length));
        m_writes.push_back({item, static_cast<int>(index), value});
    }
    return reply;
}

std::map<int, SimNvItem> NvDiagService::Items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

void NvDiagService::SetItems(std::map<int, SimNvItem> items)
{
    std::lock_guard lock(m_mutex);
    m_items = std::move(items);
}

bool NvDiagService::InFtmMode() const
{
    std::lock_guard lock(m_mutex);
    return m_ftm;
}

std::vector<NvDiagService::Write> NvDiagService::Writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

}  // namespace corv::modemsim
