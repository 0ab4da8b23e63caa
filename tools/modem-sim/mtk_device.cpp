/*
 * Plays the device end of a framed serial protocol. Bytes from the simulator gather in m_rx and
 * are cut into frames, and a frame with a matching CRC drives the state machine kept in m_stage. A
 * download runs connect, agent, optional format and images, then finish; requests tied to a stage
 * are refused with kOutOfOrder outside it. OnBytes holds m_mutex while it parses, handles and
 * answers, and the accessors take the same mutex, so a test thread sees the state as it stands
 * between calls of OnBytes.
 */
#include "tools/modem-sim/mtk_device.h"

#include <algorithm>

namespace corv::modemsim {
namespace {

enum Request : std::uint8_t {
    kConnect = 0x01,
    kAgentBegin = 0x02,
    kData = 0x03,
    kAgentEnd = 0x04,
    kFormat = 0x05,
    kImageBegin = 0x06,
    kImageEnd = 0x07,
    kFinish = 0x08,
    kAbort = 0x09,
    kMetaConnect = 0x10,
    kList = 0x11,
    kDelete = 0x12,
    kDisconnect = 0x13,
};

// Both strings are keys of m_files and prefixes of the full paths in it. The system folder already
// ends in its separator and the user folder does not, which is why the constructor joins them
// differently: "Z:\NVRAM_IMEI_000" but "C:\UFS\sms.db".
const char* const kSystemFolder = "Z:\\";
const char* const kUserFolder = "C:\\UFS";
constexpr std::size_t kMaxMtkPayload = 1 << 20;

std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // A payload too short for the word reads as 0 instead of failing, so an empty finish request
    // means "no META mode", and a missing checksum is compared as 0.
    if (at + 4 > b.size())
        return 0;
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void PutWord(std::string* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>(v >> (8 * i)));
}

void PutHalf(std::string* out, std::uint16_t v)
{
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>(v >> 8));
}

void PutText(std::string* out, const std::string& text)
{
    // The length prefix has 16 bits, so a text must stay below 65536 bytes for the reader to find
    // its end.
    PutHalf(out, static_cast<std::uint16_t>(text.size()));
    out->append(text);
}

}  // namespace

std::shared_ptr<MtkDevice> MtkDevice::Install(ModemSim& sim, MtkDeviceOptions options)
{
    auto device = std::make_shared<MtkDevice>(std::move(options));
    sim.SetByteHandler([device](ModemSim& s, std::string_view bytes) { device->OnBytes(s, bytes); });
    return device;
}

MtkDevice::MtkDevice(MtkDeviceOptions options) : m_options(std::move(options))
{
    for (const std::string& name : m_options.systemFiles)
        m_files[kSystemFolder].push_back(kSystemFolder + name);
    for (const std::string& name : m_options.userFiles)
        m_files[kUserFolder].push_back(std::string(kUserFolder) + "\\" + name);
}

std::uint32_t MtkDevice::Crc32(const std::uint8_t* data, std::size_t length)
{
    // Starting from all ones and inverting at the end gives 0 for zero bytes of data, so an agent
    // or image announced with length 0 passes its check with checksum 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

std::string MtkDevice::Frame(std::uint8_t type, const std::string& payload)
{
    std::string body(1, static_cast<char>(type));
    PutWord(&body, static_cast<std::uint32_t>(payload.size()));
    body += payload;
    // The sum covers type, length and payload but not the "MK" in front, the same range OnBytes
    // checks. An answer with a status alone is 2 + 1 + 4 + 4 + 4 = 15 bytes.
    const std::uint32_t crc = Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    std::string frame = "MK" + body;
    PutWord(&frame, crc);
    return frame;
}

void MtkDevice::Answer(ModemSim& sim, std::uint8_t type, std::uint32_t status, const std::string& data)
{
    std::string payload;
    PutWord(&payload, status);
    payload += data;
    std::string frame = Frame(static_cast<std::uint8_t>(type | 0x80), payload);
    // Only answers to kData during an image are held back; the agent's data is still answered. The
    // request has already taken effect by then, so the host is left waiting for an answer to bytes
    // the device has stored. Turning the hold off does not send what is in m_held.
    if (m_hold && type == kData && m_stage == Stage::Image) {
        m_held.push_back(std::move(frame));
        m_changed.notify_all();
        return;
    }
    sim.InjectRaw(frame);
}

void MtkDevice::OnBytes(ModemSim& sim, std::string_view bytes)
{
    std::lock_guard lock(m_mutex);
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
    for (;;) {
        // Skip to the start of a frame.
        std::size_t start = 0;
        // The last byte is kept even if it is not 'M', because the 'K' may come with the next
        // call. One skip counts as one bad frame however long it is.
        while (start + 1 < m_rx.size() && !(m_rx[start] == 'M' && m_rx[start + 1] == 'K'))
            ++start;
        if (start > 0) {
            m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(start));
            ++m_badFrames;
        }
        // 7 bytes are the marker, the type and the length; without them the frame's size is
        // unknown.
        if (m_rx.size() < 7)
            return;
        const std::uint32_t length = Word(m_rx, 3);
        // The limit is checked before waiting for the payload, or a garbled length would make the
        // device collect bytes for a frame that never completes. Dropping just the "MK" lets the
        // search go on right behind it.
        if (length > kMaxMtkPayload) {
            ++m_badFrames;
            m_rx.erase(m_rx.begin(), m_rx.begin() + 2);
            continue;
        }
        if (m_rx.size() < 7 + length + 4)
            return;
        // For length 4 the frame has 15 bytes: the sum runs over 9 bytes from offset 2 and is
        // compared with the word at offset 11.
        const std::uint32_t crc = Crc32(m_rx.data() + 2, 5 + length);
        const std::uint8_t type = m_rx[2];
        std::vector<std::uint8_t> payload(m_rx.begin() + 7, m_rx.begin() + 7 + length);
        const bool good = Word(m_rx, 7 + length) == crc;
        // The frame leaves the buffer whether or not its CRC matches, so the loop moves on. A bad
        // one is answered with kBadFrame under its own type and leaves the stage alone, and the
        // host can send it again.
        m_rx.erase(m_rx.begin(), m_rx.begin() + 7 + length + 4);
        if (!good) {
            ++m_badFrames;
            Answer(sim, type, kBadFrame);
            continue;
        }
        Handle(sim, type, payload);
        m_changed.notify_all();
    }
}

// Called with m_mutex held, once per frame with a matching CRC. Each path ends in exactly one
// Answer, and a refused request reports its status there too.
void MtkDevice::Handle(ModemSim& sim, std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    auto text = [&](std::size_t from) {
        // Clamping the start makes a short payload give an empty text instead of an iterator past
        // the end.
        return std::string(payload.begin() + static_cast<std::ptrdiff_t>(std::min(from, payload.size())), payload.end());
    };
    switch (type) {
    case kConnect:
        m_stage = Stage::Brom;
        m_finished = false;
        return Answer(sim, type, kOk);
    case kAgentBegin:
        if (m_stage != Stage::Brom || payload.size() != 4)
            return Answer(sim, type, kOutOfOrder);
        m_stage = Stage::Agent;
        m_expect = Word(payload, 0);
        m_agentRx.clear();
        return Answer(sim, type, kOk);
    case kData: {
        std::vector<std::uint8_t>* target = m_stage == Stage::Agent   ? &m_agentRx
                                            : m_stage == Stage::Image ? &m_current.bytes
                                                                      : nullptr;
        // Data that would exceed the announced length is refused whole. With 10 bytes announced
        // and 8 received, 2 more are taken, while 3 leave the buffer at 8.
        if (!target || target->size() + payload.size() > m_expect)
            return Answer(sim, type, kOutOfOrder);
        const bool first = target->empty();
        target->insert(target->end(), payload.begin(), payload.end());
        // One flipped bit is enough for the checksum at kImageEnd to differ from the host's, which
        // ends the image in kDataCheck. The emptiness is tested before the insert, so later blocks
        // of the image stay intact.
        if (first && m_stage == Stage::Image && m_options.damageImageData && !target->empty())
            target->front() ^= 0x01;
        return Answer(sim, type, kOk);
    }
    case kAgentEnd: {
        if (m_stage != Stage::Agent || m_agentRx.size() != m_expect)
            return Answer(sim, type, kOutOfOrder);
        if (Word(payload, 0) != Crc32(m_agentRx.data(), m_agentRx.size())) {
            // A damaged agent sends the module back to its boot ROM stage, and the host has to
            // start again with kAgentBegin.
            m_stage = Stage::Brom;
            return Answer(sim, type, kDataCheck);
        }
        m_agent = m_agentRx;
        m_stage = Stage::AgentLoaded;
        // The report is eight 16-bit words followed by two length-prefixed texts. With the default
        // options that is 16 + (2 + 14) + (2 + 0) = 34 bytes behind the status.
        std::string report;
        for (std::uint16_t w : m_options.idWords)
            PutHalf(&report, w);
        for (std::uint16_t w : m_options.extendedWords)
            PutHalf(&report, w);
        PutText(&report, m_options.text1);
        PutText(&report, m_options.text2);
        return Answer(sim, type, kOk, report);
    }
    case kFormat: {
        if (m_stage != Stage::AgentLoaded)
            return Answer(sim, type, kOutOfOrder);
        // Nothing else empties m_images. Without a format, images of an earlier download stay
        // until one of the same name replaces them.
        m_images.clear();
        ++m_formats;
        std::string data;
        PutWord(&data, 2);           // eMMC
        PutWord(&data, 0);           // from address 0
        PutWord(&data, 0x00100000);  // sectors, low word
        PutWord(&data, 0);
        return Answer(sim, type, kOk, data);
    }
    case kImageBegin:
        // Index and length take 8 bytes and the rest is the name, without a length prefix, so 9
        // bytes means a name of at least one character.
        if (m_stage != Stage::AgentLoaded || payload.size() < 9)
            return Answer(sim, type, kOutOfOrder);
        m_current = Image{Word(payload, 0), text(8), {}};
        m_expect = Word(payload, 4);
        m_stage = Stage::Image;
        return Answer(sim, type, kOk);
    case kImageEnd: {
        if (m_stage != Stage::Image || m_current.bytes.size() != m_expect)
            return Answer(sim, type, kOutOfOrder);
        // The stage goes back before the checksum is compared, so after kDataCheck the host can
        // send the image again without loading the agent anew. An incomplete image is refused
        // above and stays open for more data.
        m_stage = Stage::AgentLoaded;
        if (Word(payload, 0) != Crc32(m_current.bytes.data(), m_current.bytes.size()))
            return Answer(sim, type, kDataCheck);
        auto same = std::find_if(m_images.begin(), m_images.end(),
                                 [&](const Image& i) { return i.name == m_current.name; });
        // A name is stored once. The new image goes to the end, so the order is that of the latest
        // write.
        if (same != m_images.end())
            m_images.erase(same);
        m_images.push_back(std::move(m_current));
        return Answer(sim, type, kOk);
    }
    case kFinish:
        if (m_stage != Stage::AgentLoaded)
            return Answer(sim, type, kOutOfOrder);
        m_finished = true;
        m_metaAfter = Word(payload, 0) != 0;
        m_stage = Stage::Brom;
        // The callback runs with m_mutex held, so it must not call the device's accessors, which
        // would lock the same mutex again.
        if (m_metaAfter && m_options.restartingIntoMeta)
            m_options.restartingIntoMeta();
        return Answer(sim, type, kOk);
    case kAbort:
        m_stage = Stage::Brom;
        m_held.clear();
        return Answer(sim, type, kOk);
    case kMetaConnect: {
        // The wish for META mode is used up by one connection: the first one after such a finish
        // answers 0, and a further one without a new finish answers 1.
        m_bootedFromBrom = !m_metaAfter;
        m_metaAfter = false;
        m_stage = Stage::Meta;
        std::string data;
        PutWord(&data, m_bootedFromBrom ? 1 : 0);
        return Answer(sim, type, kOk, data);
    }
    case kList: {
        if (m_stage != Stage::Meta)
            return Answer(sim, type, kOutOfOrder);
        // An unknown folder is not an error: operator[] adds it empty, and the answer is kOk with
        // a count of 0.
        const auto& names = m_files[text(0)];
        std::string data;
        PutWord(&data, static_cast<std::uint32_t>(names.size()));
        for (const std::string& name : names)
            PutText(&data, name);
        return Answer(sim, type, kOk, data);
    }
    case kDelete: {
        if (m_stage != Stage::Meta)
            return Answer(sim, type, kOutOfOrder);
        const std::string path = text(0);
        for (auto& [folder, names] : m_files) {
            auto it = std::find(names.begin(), names.end(), path);
            if (it != names.end()) {
                // The erase ends the use of both iterator and loop, so the request returns at
                // once. The path must match a whole entry, folder included.
                names.erase(it);
                m_deleted.push_back(path);
                return Answer(sim, type, kOk);
            }
        }
        return Answer(sim, type, kNoFile);
    }
    case kDisconnect:
        if (m_stage != Stage::Meta)
            return Answer(sim, type, kOutOfOrder);
        m_stage = Stage::Brom;
        return Answer(sim, type, kOk);
    default:
        return Answer(sim, type, kBadRequest);
    }
}

std::vector<std::uint8_t> MtkDevice::DownloadAgent() const
{
    std::lock_guard lock(m_mutex);
    return m_agent;
}

std::vector<MtkDevice::Image> MtkDevice::Images() const
{
    std::lock_guard lock(m_mutex);
    return m_images;
}

int MtkDevice::Formats() const
{
    std::lock_guard lock(m_mutex);
    return m_formats;
}

bool MtkDevice::Finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool MtkDevice::InMeta() const
{
    std::lock_guard lock(m_mutex);
    return m_stage == Stage::Meta;
}

bool MtkDevice::BootedFromBrom() const
{
    std::lock_guard lock(m_mutex);
    return m_bootedFromBrom;
}

std::vector<std::string> MtkDevice::Files(const std::string& folder) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(folder);
    return it == m_files.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> MtkDevice::Deleted() const
{
    std::lock_guard lock(m_mutex);
    return m_deleted;
}

int MtkDevice::BadFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_badFrames;
}

void MtkDevice::HoldImageData(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_hold = hold;
}

bool MtkDevice::WaitImageDataHeld(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // Waiting releases m_mutex, which lets OnBytes run and fill m_held. Returns true at once if an
    // answer is already held and false when the time runs out; an abort empties m_held again.
    return m_changed.wait_for(lock, timeout, [&] { return !m_held.empty(); });
}

}  // namespace corv::modemsim
