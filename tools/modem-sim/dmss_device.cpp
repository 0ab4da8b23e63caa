/*
 * Plays the module's end of a firmware download over the simulator's byte stream. OnBytes is the
 * entry point: state flags send the bytes to the AT line reader, the Sahara packet loop or the 7E
 * frame splitter, whose good frames go to OnFrame. OnFrame records the command, acts on it and
 * answers through Send, which applies injected faults, or through Nak. Raise announces stage
 * changes after the reply has been queued. Results that the getters copy out are guarded by
 * m_mutex, while parsing state belongs to the simulator's thread. Send and Raise lock that mutex
 * themselves, so they must be called without holding it.
 */
#include "tools/modem-sim/dmss_device.h"

#include <algorithm>
#include <array>
#include <chrono>


namespace corv::modemsim {
namespace {

using namespace std::chrono_literals;

constexpr char kFlag = 0x7E;
constexpr char kEscape = 0x7D;
// A written image may not grow past this; a wild address is a malformed frame, not a reason to allocate.
constexpr std::uint64_t kMaxImage = 256ull << 20;

std::uint16_t Check(std::string_view body)
{
    return DmssDeviceFcs(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
}

// A bare 7E inside a frame would be read as its end, so body and check bytes both pass through
// here; a check byte can come out as 7E or 7D just as data can.
void Escaped(std::string& out, char c)
{
    if (c == kFlag || c == kEscape) {
        out.push_back(kEscape);
        out.push_back(static_cast<char>(c ^ 0x20));
    } else {
        out.push_back(c);
    }
}

// Goes from the highest byte down, so 00 10 00 00 gives 0x1000. The unsigned cast keeps a char of
// 80 or above from sign-extending over the other bits. The caller must make sure that four bytes
// exist from `at`.
std::uint32_t Le32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The opposite order to Le32: 00 10 00 00 gives 0x100000. The same need for four bytes applies.
std::uint32_t Be32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

void PutLe32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Gaps are filled with zeros: four bytes stored at 10 in an empty vector leave 14 bytes, the first
// ten zero. A later write over the same range replaces the earlier one. Data past the limit is
// dropped without telling the caller. Takes no lock, so callers hold m_mutex.
void Store(std::vector<std::uint8_t>& memory, std::uint64_t at, std::string_view data)
{
    if (at + data.size() > kMaxImage)
        return;
    if (memory.size() < at + data.size())
        memory.resize(at + data.size());
    std::copy(data.begin(), data.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::uint16_t DmssDeviceFcs(const std::uint8_t* bytes, std::size_t count)
{
    // Each entry is the register after shifting one byte through it bit by bit, worked out here once.
    static const std::array<std::uint16_t, 256> kTable = [] {
        std::array<std::uint16_t, 256> table{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            auto fcs = static_cast<std::uint16_t>(byte);
            for (int bit = 0; bit < 8; ++bit)
                fcs = (fcs & 1) ? static_cast<std::uint16_t>((fcs >> 1) ^ 0x8408) : static_cast<std::uint16_t>(fcs >> 1);
            table[byte] = fcs;
        }
        return table;
    }();
    // For the single byte 06 the index is FF ^ 06 = F9, the table entry 6A4E, the register 00FF ^
    // 6A4E = 6AB1 and the complement 954E, which a frame carries as 4E 95.
    std::uint16_t fcs = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        fcs = static_cast<std::uint16_t>((fcs >> 8) ^ kTable[(fcs ^ bytes[i]) & 0xFF]);
    return static_cast<std::uint16_t>(~fcs);
}

std::string DmssDevice::Frame(std::string_view body, bool badCheck)
{
    // The check covers the body before escaping, so a receiver has to unescape first and compare
    // afterwards, as OnBytes does.
    std::uint16_t fcs = Check(body);
    // Flips the lowest bit of both check bytes, for example 954E to 944F. Escaping comes later, so
    // the frame stays well formed and fails on its check alone.
    if (badCheck)
        fcs ^= 0x0101;
    std::string out(1, kFlag);
    for (char c : body)
        Escaped(out, c);
    Escaped(out, static_cast<char>(fcs & 0xFF));
    Escaped(out, static_cast<char>(fcs >> 8));
    out.push_back(kFlag);
    return out;
}

std::shared_ptr<DmssDevice> DmssDevice::Install(ModemSim& sim, DmssDeviceOptions options)
{
    // The constructor is private, which rules out make_shared. The byte handler below keeps a
    // shared pointer, so the device lives on while that handler is installed, even if the caller
    // drops its own.
    std::shared_ptr<DmssDevice> device(new DmssDevice(std::move(options)));
    device->m_atMode = device->m_options.uartAtPort && !device->m_options.startInBootLoader;
    device->m_downloadMode = device->m_options.startInBootLoader;
    // For a Sahara module `start` replaces the download flag set above. SaharaEnded needs
    // m_inSahara as well, because OnBytes looks at that flag before OnSaharaBytes can see
    // m_saharaEnded. No lock is needed yet: the device is shared with the simulator only by the
    // handler set afterwards.
    if (device->m_options.sahara) {
        device->m_downloadMode = device->m_options.start != DmssDeviceOptions::Start::Firmware;
        device->m_inSahara = device->m_options.start == DmssDeviceOptions::Start::SaharaWaiting ||
                             device->m_options.start == DmssDeviceOptions::Start::SaharaEnded;
        device->m_saharaEnded = device->m_options.start == DmssDeviceOptions::Start::SaharaEnded;
    }
    sim.SetByteHandler([device](ModemSim& s, std::string_view bytes) { device->OnBytes(s, bytes); });
    return device;
}

std::shared_ptr<DmssDevice> DmssDevice::InstallAfterUartSwitch(ModemSim& sim, DmssDeviceOptions options)
{
    // Unlike Install, this derives no starting stage from the options; the device sees no bytes
    // from the simulator until the row's action installs the handler.
    std::shared_ptr<DmssDevice> device(new DmssDevice(std::move(options)));
    ScenarioRow row;
    row.command = R"(AT\+JDL=\d+)";
    // OK is issued first, then the stream changes hands, and Raise comes last, so an event handler
    // finds the switch complete.
    row.action = [device](ModemSim& s, const std::string&) {
        s.Reply({}, "OK");
        s.SetByteHandler([device](ModemSim& s2, std::string_view bytes) { device->OnBytes(s2, bytes); });
        // As on its UART AT port: the switch starts the boot loader, which answers the status query.
        device->Raise(DmssEvent::UartDownloadMode);
    };
    sim.AddScenario({row});
    return device;
}

void DmssDevice::SetEventHandler(std::function<void(DmssEvent)> handler)
{
    std::lock_guard lock(m_mutex);
    m_eventHandler = std::move(handler);
}

void DmssDevice::SetDiagService(DiagService service)
{
    std::lock_guard lock(m_mutex);
    m_diagService = std::move(service);
}

bool DmssDevice::InDownloadMode() const
{
    std::lock_guard lock(m_mutex);
    return m_downloadMode;
}

// The new stage is stored before the handler runs, so a handler that asks InDownloadMode gets the
// new answer. The handler is copied and called after the lock is released, because m_mutex is not
// recursive and a handler using the getters would otherwise deadlock. ProgrammerStarted also
// counts as download mode; only Reset ends it.
void DmssDevice::Raise(DmssEvent event)
{
    std::function<void(DmssEvent)> handler;
    {
        std::lock_guard lock(m_mutex);
        m_downloadMode = event != DmssEvent::Reset;
        handler = m_eventHandler;
    }
    if (handler)
        handler(event);
}

// The UART AT port before the switch: bytes gather into lines; only the download switch is answered.
void DmssDevice::OnAtBytes(ModemSim& sim, std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        // A carriage return ends the line and line feeds are skipped, so CR LF leaves nothing
        // behind for the next line. Characters beyond 256 are dropped until the next carriage
        // return.
        if (c != '\r') {
            if (c != '\n' && m_atLine.size() < 256)
                m_atLine.push_back(c);
            continue;
        }
        std::string line = std::move(m_atLine);
        // A moved-from string has an unspecified value, so it is cleared before the next line
        // gathers in it.
        m_atLine.clear();
        // The command may stand anywhere in the line, so leading noise does not hide it. It is 7
        // characters long, and at least one character must follow: in "AT+JDL=115200" the digits
        // start at index 7.
        std::size_t at = line.find("AT+JDL=");
        if (at == std::string::npos || at + 7 >= line.size())
            continue;
        bool digits = true;
        for (std::size_t k = at + 7; k < line.size(); ++k)
            digits = digits && line[k] >= '0' && line[k] <= '9';
        if (!digits)
            continue;
        sim.InjectRaw("\r\nOK\r\n");
        // Must be cleared before the OnBytes call below, which would otherwise come straight back
        // into this method.
        m_atMode = false;
        Raise(DmssEvent::UartDownloadMode);
        // What follows the switch line (after its LF) is already the download protocol.
        m_dropLineFeed = true;
        // Frames that arrived in the same chunk as the switch line are passed on instead of being
        // lost. If the carriage return was the last byte, this passes an empty view and the line
        // feed is dropped from the next chunk.
        OnBytes(sim, bytes.substr(i + 1));
        return;
    }
}

void DmssDevice::InjectFault(std::uint8_t code, DmssFault fault, int times)
{
    // Faults queue up per command code and are used in the order they were injected; a count of
    // zero or less adds none.
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < times; ++i)
        m_faults[code].push_back(fault);
}

// Uses up one fault per call and leaves *fault untouched when it returns false. Send is the
// caller, so replies injected directly, such as those of Nak or the Sahara stage, do not consume
// faults.
bool DmssDevice::TakeFault(std::uint8_t code, DmssFault* fault)
{
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(code);
    if (it == m_faults.end() || it->second.empty())
        return false;
    *fault = it->second.front();
    it->second.erase(it->second.begin());
    return true;
}

std::vector<std::uint8_t> DmssDevice::Commands() const
{
    // The lock covers the copying, so the caller gets a snapshot while the simulator's thread may
    // go on appending. The other container getters work the same way.
    std::lock_guard lock(m_mutex);
    return m_commands;
}

int DmssDevice::BadFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_badFrames;
}

std::vector<std::uint8_t> DmssDevice::Image() const
{
    std::lock_guard lock(m_mutex);
    return m_image;
}

std::vector<DmssDevice::OpenedImage> DmssDevice::Images() const
{
    std::lock_guard lock(m_mutex);
    return m_images;
}

long DmssDevice::GoAddress() const
{
    std::lock_guard lock(m_mutex);
    return m_goAddress;
}

std::vector<std::uint8_t> DmssDevice::SaharaImage() const
{
    std::lock_guard lock(m_mutex);
    return m_saharaImage;
}

std::size_t DmssDevice::SaharaStrayBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_saharaStray;
}

int DmssDevice::SaharaRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_saharaRequests;
}

namespace {

// The second word of a packet is its length in bytes and is not computed here: it must be four
// times the number of words, as in {3, 20, id, offset, length} with five words.
std::string SaharaPacket(std::initializer_list<std::uint32_t> words)
{
    std::string packet;
    for (std::uint32_t w : words)
        PutLe32(packet, w);
    return packet;
}

std::string SaharaHello()
{
    // Hello: cmd 1, length 48, version 2, lowest version 1, largest packet, mode, six reserved words.
    return SaharaPacket({1, 48, 2, 1, 0x1000, 0, 0, 0, 0, 0, 0, 0});
}

}  // namespace

void DmssDevice::SendSaharaRequest(ModemSim& sim)
{
    // An empty plan means the last piece has arrived, or that the programmer size is zero and
    // nothing was planned. m_saharaDone then lets OnSaharaBytes accept Done.
    if (m_saharaPlan.empty()) {
        m_saharaDone = true;
        sim.InjectRaw(SaharaPacket({4, 16, m_options.saharaImageId, m_options.endOfImageStatus}));
        return;
    }
    // This binds to a copy of the pair, so offset and length stay valid after the erase on the
    // next line.
    auto [offset, length] = m_saharaPlan.front();
    m_saharaPlan.erase(m_saharaPlan.begin());
    m_saharaOffset = offset;
    m_saharaExpect = length;
    int number = 0;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_saharaRequests;
    }
    // The counter runs for the life of the device and a new Hello response does not reset it, so
    // the delay spares only the very first request.
    sim.InjectRaw(SaharaPacket({3, 20, m_options.saharaImageId, offset, length}),
                  number > 1 ? m_options.saharaLateReply : std::chrono::milliseconds{0});
}

// The boot loader in Sahara mode: the DMSS no-operation frame is answered with a Hello (the loader does not
// know the frame), a Hello response starts the read requests, data fills the request in hand, Done ends.
void DmssDevice::OnSaharaBytes(ModemSim& sim, std::string_view bytes)
{
    if (m_saharaEnded) {
        // The transfer is over: a framed streaming command goes to the programmer, the rest is answered
        // with the end of the image.
        const std::size_t flag = bytes.find(kFlag);
        // Looks at this chunk alone. The no-operation frame starts 7E 06 and gets the end of the
        // image, while another byte after the flag hands the stream to the programmer. A flag at
        // the very end of the chunk does not count, as its command byte is not there yet.
        if (flag != std::string_view::npos && flag + 1 < bytes.size() && bytes[flag + 1] != 0x06) {
            // Both flags go down before OnBytes is called, or the frame would return to this
            // branch. Bytes ahead of the flag are discarded.
            m_inSahara = false;
            m_saharaEnded = false;
            m_saharaPending.clear();
            {
                std::lock_guard lock(m_mutex);
                // Set directly and not through Raise, so the event handler is not told about this
                // change of stage.
                m_downloadMode = true;
            }
            OnBytes(sim, bytes.substr(flag));
            return;
        }
        sim.InjectRaw(SaharaPacket({4, 16, m_options.saharaImageId, m_options.endOfImageStatus}));
        return;
    }
    using Silence = DmssDeviceOptions::Silence;
    if (m_saharaMuted || m_options.saharaSilence == Silence::Always)
        return;
    m_saharaPending.append(bytes);
    for (;;) {
        // Awaited data must be tested first. It is raw and has no header, so its bytes could look
        // like a no-operation frame or a packet. A partial piece stays in m_saharaPending until
        // the rest arrives.
        if (m_saharaExpect > 0) {
            if (m_saharaPending.size() < m_saharaExpect)
                return;
            {
                std::lock_guard lock(m_mutex);
                Store(m_saharaImage, m_saharaOffset, std::string_view(m_saharaPending).substr(0, m_saharaExpect));
            }
            m_saharaPending.erase(0, m_saharaExpect);
            m_saharaExpect = 0;
            if (m_options.saharaSilence == Silence::AfterFirstPiece) {
                m_saharaMuted = true;
                m_saharaPending.clear();
                return;
            }
            // Either sets the next expected length or sends the end of the image. The loop then
            // goes on, since bytes already received may belong to what comes next.
            SendSaharaRequest(sim);
            continue;
        }
        // The frame is five bytes long, short of the eight-byte packet header, so it has to be
        // picked out before the size test below, which would leave it waiting.
        if (m_saharaPending.size() >= 5 && m_saharaPending.compare(0, 5, std::string("\x7E\x06\x4E\x95\x7E", 5)) == 0) {
            m_saharaPending.erase(0, 5);
            sim.InjectRaw(SaharaHello());
            continue;
        }
        if (m_saharaPending.size() < 8)
            return;
        const std::uint32_t command = Le32(m_saharaPending, 0);
        const std::uint32_t length = Le32(m_saharaPending, 4);
        // A length below 8 cannot cover its own header, and 0 would erase nothing and loop
        // forever. Raw packets have no marker to find the next one by, so everything pending is
        // counted as stray and dropped.
        if (length < 8 || length > 64) {
            std::lock_guard lock(m_mutex);
            m_saharaStray += m_saharaPending.size();  // not a packet of this protocol
            m_saharaPending.clear();
            return;
        }
        if (m_saharaPending.size() < length)
            return;
        // Removed before the command is looked at, so a packet that no case below takes, such as
        // Done before the end of the image, is swallowed without an answer.
        m_saharaPending.erase(0, length);
        if (command == 2 && m_options.saharaSilence == Silence::AfterHello)
            continue;
        if (command == 2 && m_options.saharaEndForHello) {
            sim.InjectRaw(SaharaPacket({4, 16, m_options.saharaImageId, m_options.endOfImageStatus}));
            continue;
        }
        if (command == 2) {  // Hello response: ask for the programmer
            // A repeated Hello response starts the transfer over with a new plan. With a size of
            // 10000 and a chunk of 4096 the requests are (0, 4096), (4096, 4096) and (8192, 1808).
            // Asked backwards, the offsets run 8192, 4096, 0, 0.
            m_saharaPlan.clear();
            std::vector<std::pair<std::uint32_t, std::uint32_t>> chunks;
            for (std::uint32_t at = 0; at < m_options.programmerSize; at += m_options.saharaChunk)
                chunks.push_back({at, std::min(m_options.saharaChunk, m_options.programmerSize - at)});
            if (m_options.saharaBackwards && !chunks.empty()) {
                std::reverse(chunks.begin(), chunks.end());
                chunks.push_back(chunks.back());  // the first chunk once more
            }
            m_saharaPlan = chunks;
            m_saharaDone = false;
            SendSaharaRequest(sim);
        } else if (command == 5 && m_saharaDone && m_options.saharaSilence != Silence::BeforeDone) {
            // Done: the programmer starts
            sim.InjectRaw(SaharaPacket({6, 12, 0}));
            m_inSahara = false;
            // Bytes that came in the same chunk after Done are dropped; the next chunk is read as
            // framed commands.
            m_saharaPending.clear();
            Raise(DmssEvent::ProgrammerStarted);
            return;
        }
    }
}

std::uint64_t DmssDevice::StreamBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_streamBytes;
}

std::vector<std::uint8_t> DmssDevice::DmssMemory() const
{
    std::lock_guard lock(m_mutex);
    return m_dmssMemory;
}

std::vector<std::uint8_t> DmssDevice::PartitionTable() const
{
    std::lock_guard lock(m_mutex);
    return m_partitionTable;
}

std::vector<int> DmssDevice::PartitionOverrides() const
{
    std::lock_guard lock(m_mutex);
    return m_partitionOverrides;
}

std::vector<std::vector<std::uint8_t>> DmssDevice::PartitionTables() const
{
    std::lock_guard lock(m_mutex);
    return m_partitionTables;
}

void DmssDevice::OnBytes(ModemSim& sim, std::string_view bytes)
{
    if (m_atMode) {
        OnAtBytes(sim, bytes);
        return;
    }
    if (m_inSahara) {
        OnSaharaBytes(sim, bytes);
        return;
    }
    if (m_dropLineFeed && !bytes.empty()) {
        m_dropLineFeed = false;
        if (bytes[0] == '\n')
            bytes.remove_prefix(1);
    }
    // Chunks may cut a frame anywhere, so bytes gather here until a flag closes them. In 7E 06 4E
    // 95 7E the first flag closes an empty piece, which is skipped, and the second closes 06 4E
    // 95. The start flag is therefore optional.
    m_pending.append(bytes);
    std::size_t start = 0;
    for (;;) {
        std::size_t flag = m_pending.find(kFlag, start);
        if (flag == std::string::npos)
            break;
        std::string raw = m_pending.substr(start, flag - start);
        start = flag + 1;
        if (raw.empty())
            continue;  // a start flag, or two flags in a row
        std::string body;
        body.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            // An escape with nothing after it before the flag is kept as a plain byte, which
            // avoids reading past the end of the piece.
            if (c == kEscape && i + 1 < raw.size())
                c = static_cast<char>(raw[++i] ^ 0x20);
            body.push_back(c);
        }
        // Three bytes are the least: a command code and two check bytes, low byte first. OnFrame
        // relies on this when it reads body[0].
        if (body.size() < 3 || Check(std::string_view(body).substr(0, body.size() - 2)) !=
                                   std::uint16_t(static_cast<std::uint8_t>(body[body.size() - 2]) |
                                                 static_cast<std::uint8_t>(body[body.size() - 1]) << 8)) {
            std::lock_guard lock(m_mutex);
            ++m_badFrames;
            continue;
        }
        body.resize(body.size() - 2);
        OnFrame(sim, body);
    }
    // Keeps the unfinished tail for the next call. A stage change made by OnFrame takes effect on
    // that next call, too: complete frames left in this chunk were still read by the loop above.
    m_pending.erase(0, start);
}

// A nonempty `raw` is sent exactly as given, flags and check included, and `body` is then not
// framed. One queued fault for the code is used up even if it cannot alter the reply.
void DmssDevice::Send(ModemSim& sim, std::uint8_t code, const std::string& body, const std::string& raw)
{
    DmssFault fault{};
    bool faulty = TakeFault(code, &fault);
    std::string bytes = raw.empty() ? Frame(body) : raw;
    if (!faulty) {
        sim.InjectRaw(bytes);
        return;
    }
    switch (fault) {
    case DmssFault::DropReply:
        break;
    case DmssFault::BadCheck:
        // Raw bytes go out unchanged, since their check is already part of them.
        sim.InjectRaw(raw.empty() ? Frame(body, true) : raw);
        break;
    case DmssFault::SplitReply: {
        // The last piece takes the remainder: 10 bytes go out as 3, 3 and 4.
        std::size_t third = bytes.size() / 3;
        sim.InjectRaw(bytes.substr(0, third));
        sim.InjectRaw(bytes.substr(third, third), 30ms);
        sim.InjectRaw(bytes.substr(2 * third), 30ms);
        break;
    }
    case DmssFault::Nak: {
        std::string nak(1, '\x0E');
        PutLe32(nak, 0x03);
        sim.InjectRaw(Frame(nak));
        break;
    }
    case DmssFault::StaleAck: {
        std::string stale = body;
        // A block write's ack is 08 and a little-endian address, so byte 1 is the address's low
        // byte: 0x400 becomes 0x404.
        if (stale.size() >= 5)
            stale[1] = static_cast<char>(stale[1] ^ 0x04);  // another block's address
        sim.InjectRaw(Frame(stale));
        sim.InjectRaw(bytes, 50ms);
        break;
    }
    }
}

// Bypasses Send, so a fault injected for the refused command stays queued for a later reply.
void DmssDevice::Nak(ModemSim& sim)
{
    std::string nak(1, '\x0E');
    PutLe32(nak, 0x09);
    sim.InjectRaw(Frame(nak));
}

void DmssDevice::OnFrame(ModemSim& sim, const std::string& body)
{
    auto code = static_cast<std::uint8_t>(body[0]);
    {
        // Recorded before the command is handled, so refused and unknown commands appear in
        // Commands() as well.
        std::lock_guard lock(m_mutex);
        m_commands.push_back(code);
    }
    // Already framed and handed to Send as `raw`, so a BadCheck fault leaves this acknowledgement
    // intact.
    const std::string ack = Frame(std::string(1, '\x02'));
    switch (code) {
    case 0x0C:  // DIAG status query
        if (InDownloadMode()) {
            // The boot loader does not know the command; its refusal carries its own name.
            std::string refusal("\x0E\x07\x00\x00\x00", 5);
            refusal += m_options.secondaryBootLoader ? "OSBL download" : "PBL_DloadVER2.0";
            Send(sim, code, refusal);
        } else if (!m_options.statusReply.empty()) {
            Send(sim, code, {}, m_options.statusReply);
        }
        break;
    case 0x3A:  // DIAG: switch to download mode; the module echoes the command
        Send(sim, code, {}, std::string("\x3A\xA1\x6E\x7E", 4));
        // Set before Raise, so by the time the event handler runs, the next bytes already go to
        // OnSaharaBytes.
        if (m_options.sahara)
            m_inSahara = true;
        Raise(DmssEvent::DownloadMode);
        break;
    case 0x06:  // DMSS no-operation; a running MDM module's DIAG port refuses it as a bad command
        if (m_options.sahara && !InDownloadMode())
            Send(sim, code, {},
                 m_options.nopReply.empty() ? std::string("\x13\x06\x88\xD5\x7E", 5) : m_options.nopReply);
        else
            Send(sim, code, {}, ack);
        break;
    case 0x07:
        // Two protocols share this code and the size tells them apart: the bare code asks for
        // parameters, and five bytes or more are a block write. Sizes between them get no answer.
        if (body.size() == 1) {
            // DMSS parameter request: 08, version, lowest version, largest write (2, big-endian),
            // model, device size, device type.
            std::string reply("\x08\x06\x02", 3);
            // The high byte goes first: 1024 is sent as 04 00.
            reply.push_back(static_cast<char>(m_options.dmssBlockSize >> 8));
            reply.push_back(static_cast<char>(m_options.dmssBlockSize & 0xFF));
            reply.append("\x01\x00\x00", 3);
            Send(sim, code, reply);
        } else if (body.size() >= 5) {
            // Streaming block write: address (4, little-endian) and data; ack 08 + address.
            if (m_options.refuseStreamWritesAbove != 0 && body.size() - 5 > m_options.refuseStreamWritesAbove) {
                Nak(sim);
                break;
            }
            std::uint32_t address = Le32(body, 1);
            {
                std::lock_guard lock(m_mutex);
                Store(m_image, address, std::string_view(body).substr(5));
                // m_image is one flat view of the writes, where two images written from offset 0
                // overlap; the last opened image gets its own copy. Closing does not detach it, so
                // later writes still land there until another image is opened.
                if (!m_images.empty())
                    Store(m_images.back().bytes, address, std::string_view(body).substr(5));
                m_streamBytes += body.size() - 5;
            }
            std::string reply(1, '\x08');
            PutLe32(reply, address);
            Send(sim, code, reply);
        }
        break;
    case 0x0F:  // DMSS write: address (4, big-endian), length (2, big-endian), data
        if (body.size() >= 7) {
            std::uint32_t address = Be32(body, 1);
            std::size_t length = (static_cast<std::uint8_t>(body[5]) << 8) | static_cast<std::uint8_t>(body[6]);
            if (m_options.refuseDmssWritesAbove != 0 && length > m_options.refuseDmssWritesAbove) {
                Nak(sim);
                break;
            }
            if (body.size() == 7 + length) {
                std::lock_guard lock(m_mutex);
                // The first stored address becomes the base, so the vector does not have to reach
                // up from zero: after a write at 0x20000000, one at 0x20000400 lands at offset
                // 0x400. Addresses below the base are not stored, as the unsigned subtraction
                // would wrap.
                if (m_dmssMemory.empty())
                    m_dmssBase = address;
                if (address >= m_dmssBase)
                    Store(m_dmssMemory, address - m_dmssBase, std::string_view(body).substr(7));
            }
            Send(sim, code, {}, ack);
        }
        break;
    case 0x05:  // DMSS GO: segment (2, big-endian), offset (2, big-endian)
        if (body.size() >= 5) {
            // The lock ends with this block, because Send and Raise take the same mutex. The
            // segment forms the upper half of the address: 2000 and 0000 give 0x20000000.
            std::lock_guard lock(m_mutex);
            m_goAddress = static_cast<long>(Be32(body, 1));
        }
        Send(sim, code, {}, ack);
        Raise(DmssEvent::ProgrammerStarted);
        break;
    case 0x01: {  // streaming hello
        std::string reply(1, '\x02');
        reply.append("QCOM fast download protocol targ");
        reply.append("\x02\x02", 2);
        PutLe32(reply, m_options.streamBlockSize);
        PutLe32(reply, m_options.flashBase);
        reply.push_back(static_cast<char>(m_options.flashId.size()));
        reply.append(m_options.flashId);
        Send(sim, code, reply);
        break;
    }
    case 0x17:  // security mode
        // Echoes the mode byte. A body of the code alone is accepted: substr at the end of a
        // string yields an empty one, and the reply is then just 18.
        Send(sim, code, std::string("\x18", 1) + body.substr(1, 1));
        break;
    case 0x19: {  // partition table: override flag, table
        int overrideFlag = body.size() > 1 ? static_cast<std::uint8_t>(body[1]) : 0;
        std::size_t received = 0;
        {
            std::lock_guard lock(m_mutex);
            // The min keeps the start within the body when the frame has no flag or table, which
            // records an empty table.
            m_partitionTable.assign(body.begin() + std::min<std::size_t>(2, body.size()), body.end());
            m_partitionOverrides.push_back(overrideFlag);
            m_partitionTables.push_back(m_partitionTable);
            received = m_partitionTables.size();
        }
        char status = static_cast<char>(overrideFlag ? m_options.partitionOverrideStatus : m_options.partitionStatus);
        // `received` already counts this table, so the first one reads entry 0. With a queue of
        // {1, 0} the first table gets 1, the second 0, and the third the status chosen by its
        // override flag.
        if (received <= m_options.partitionStatusQueue.size())
            status = static_cast<char>(m_options.partitionStatusQueue[received - 1]);
        Send(sim, code, std::string("\x1A", 1) + status);
        break;
    }
    case 0x1B:  // open multi-image: type, and for type 0E a zero-terminated name
        if (body.size() >= 2) {
            OpenedImage opened;
            auto type = static_cast<std::uint8_t>(body[1]);
            // c_str() ends in a zero even if the frame's name does not, so a missing terminator
            // makes the name run to the end of the body.
            if (type == 0x0E)
                opened.label = std::string(body.c_str() + 2);
            else
                opened.label = "type " + std::to_string(type);
            std::lock_guard lock(m_mutex);
            m_images.push_back(std::move(opened));
        }
        // The explicit length keeps the zero status byte, at which a plain literal would end.
        Send(sim, code, std::string("\x1C\x00", 2));
        break;
    case 0x15:  // close
        Send(sim, code, std::string("\x16", 1));
        break;
    case 0x0B:  // reset
        Send(sim, code, std::string("\x0C", 1));
        // A UART module goes back to reading AT lines, so another download needs the switch
        // command again. Set after the reply and before the handler hears of the reset.
        m_atMode = m_options.uartAtPort;
        Raise(DmssEvent::Reset);
        break;
    case 0x60:  // download flag: answered, never examined
        Send(sim, code, std::string("\x60", 1));
        break;
    default: {
        DiagService service;
        {
            std::lock_guard lock(m_mutex);
            // The service stands for the running firmware, so it is not consulted in download
            // mode. It is copied and called without the lock, which lets it use the device's
            // getters. An empty result falls through to the NAK.
            if (!m_downloadMode)
                service = m_diagService;
        }
        if (service) {
            if (auto reply = service(body)) {
                Send(sim, code, *reply);
                break;
            }
        }
        // Unknown command: NAK with "invalid command".
        Nak(sim);
        break;
    }
    }
}

}  // namespace corv::modemsim
