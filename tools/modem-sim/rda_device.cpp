/*
 * Simulates a chip that takes framed memory and register requests over a serial line and, once its
 * loader has been started, flash commands. Bytes enter at OnBytes, which unescapes and checks
 * frames; Handle carries them out, and writes that fill a command slot lead to RunCommand, whose
 * completion goes back as an event. Breaches of the protocol are recorded as violations and do not
 * stop the simulation, so a test can look at them afterwards. The state is guarded by one mutex:
 * OnBytes holds it while it parses and the public getters take it, while the inner helpers rely on
 * their caller's lock.
 */
#include "tools/modem-sim/rda_device.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace corv::modemsim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kRdaFlag = 0xAD;
constexpr std::uint8_t kFlow = 0xFF;
constexpr std::uint8_t kRdaEsc = 0x5C;
// XOFF, unescaped: the line's flow control, which stops the host's output.
constexpr char kXoff = 0x13;

constexpr std::uint32_t kProbe = 0x01A24004;
constexpr std::uint32_t kChipId = 0x01A24000;
constexpr std::uint32_t kSysCtrl = 0x01A000A0;
constexpr std::uint32_t kEbcPointer = 0x81C00278;
constexpr std::uint32_t kEbcBlock = 0x81C00300;
constexpr std::uint32_t kRamrunStart = 0x81C000A0;
constexpr std::uint32_t kFpcPointer = 0x81C0027C;

// Five words to a slot: slot 0 covers kCtrl + 4 to + 23 and slot 1 + 24 to + 43, so the buffer
// addresses published from + 44 on lie clear of both.
constexpr std::uint32_t kSlotWords = 5;
constexpr std::uint32_t kSlotOffset[2] = {4, 24};

std::string Hex32(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Sends XON, XOFF and the escape byte as 5C and the complement: 11 becomes 5C EE, 13 becomes 5C
// EC, 5C becomes 5C A3. The flag AD is not escaped, so inside a frame a receiver must go by the
// size and not look for the next flag.
void PutEscaped(std::string* out, std::uint8_t b)
{
    if (b == 0x11 || b == 0x13 || b == kRdaEsc) {
        out->push_back(static_cast<char>(kRdaEsc));
        out->push_back(static_cast<char>(b ^ 0xFF));
    } else {
        out->push_back(static_cast<char>(b));
    }
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string Le32Text(std::uint32_t v)
{
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[k] = static_cast<char>(v >> (8 * k));
    return s;
}

}  // namespace

// The handler owns a share of the device, so the device lives as long as the handler does, even if
// the caller drops the returned pointer.
std::shared_ptr<RdaDevice> RdaDevice::Install(ModemSim& sim, RdaDeviceOptions options)
{
    auto device = std::make_shared<RdaDevice>(std::move(options));
    sim.SetByteHandler([device](ModemSim& s, std::string_view bytes) { device->OnBytes(s, bytes); });
    return device;
}

// The size and the check cover the bytes before escaping, and the check is the XOR of flow byte,
// type and data only. An event of code F0 is AD 00 06 FF 00 F0 00 00 00 0F: size 6, and FF ^ 00 ^
// F0 = 0F. With badCheck one bit of the check is flipped and the rest of the frame stays well
// formed.
std::string RdaDevice::Frame(std::uint8_t type, std::string_view data, bool badCheck)
{
    const std::size_t size = 2 + data.size();  // flow byte, type, data
    std::string out(1, static_cast<char>(kRdaFlag));
    PutEscaped(&out, static_cast<std::uint8_t>(size >> 8));
    PutEscaped(&out, static_cast<std::uint8_t>(size & 0xFF));
    out.push_back(static_cast<char>(kFlow));
    std::uint8_t sum = kFlow ^ type;
    PutEscaped(&out, type);
    for (char c : data) {
        sum ^= static_cast<std::uint8_t>(c);
        PutEscaped(&out, static_cast<std::uint8_t>(c));
    }
    PutEscaped(&out, badCheck ? static_cast<std::uint8_t>(sum ^ 0x40) : sum);
    return out;
}

std::string RdaDevice::EventFrame(std::uint32_t code)
{
    return Frame(0x00, Le32Text(code));
}

std::uint32_t RdaDevice::Fcs24(const std::uint8_t* data, std::size_t length)
{
    // Bit-serial, least significant bit first, with the mirrored polynomial; the chip lists the three
    // bytes of the result in reverse order.
    std::uint32_t mirrored = 0;
    // Bit k moves to bit 23 - k, which lets the register below shift right and take each byte at
    // its low end.
    for (int bit = 0; bit < 24; ++bit)
        if (0xBBA1B5u & (1u << bit))
            mirrored |= 1u << (23 - bit);
    std::uint32_t crc = 0xFFFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ mirrored : crc >> 1;
    }
    crc ^= 0xFFFFFF;
    // A register of AABBCC is returned as CCBBAA. Empty input gives 0, as the start value and the
    // final inversion cancel out.
    return (crc & 0xFF) << 16 | (crc & 0xFF00) | (crc >> 16);
}

// Puts only the memory words and registers back to their start values; the flash image and the
// recorded commands and violations are left alone.
void RdaDevice::Reset()
{
    m_memory.clear();
    m_memory[kProbe] = m_options.probeValue;
    m_memory[kChipId] = static_cast<std::uint32_t>(m_options.chipId) << 16 | 0x0003;
    m_memory[kSysCtrl] = 0x00000140;
    if (m_options.ebcConfig) {
        m_memory[kEbcPointer] = kEbcBlock;
        m_memory[kEbcBlock + 4] = 0xB0075EC7;
        m_memory[kEbcBlock + 8] = kEbcValue0;
        m_memory[kEbcBlock + 12] = kEbcValue1;
    }
    m_regs.fill(0);
    m_regs[0] = 0x40;
}

// Sleeps for the time the bytes take on the line, at ten bits a byte (start, eight data, stop):
// 1152 bytes at 115200 baud take 100 ms. A baud rate of zero or less turns the pacing off.
void RdaDevice::Pace(std::size_t bytes, bool continuous)
{
    if (m_options.baud <= 0)
        return;
    // The line is busy until m_lineFree; bytes that start a transmission start now.
    auto now = Clock::now();
    auto busy = std::chrono::nanoseconds(static_cast<long long>(bytes) * 10 * 1'000'000'000LL / m_options.baud);
    // A continued transmission counts on from the last deadline even if that has passed, so late
    // wake-ups do not add up and slow the line below its rate.
    m_lineFree = (continuous ? m_lineFree : std::max(m_lineFree, now)) + busy;
    std::this_thread::sleep_until(m_lineFree);
}

void RdaDevice::OnBytes(ModemSim& sim, std::string_view bytes)
{
    // Whether these bytes continue a transmission is read under the lock, but the sleep comes
    // after it is released, so the getters need not wait while incoming bytes are on the line.
    bool continuous;
    {
        std::lock_guard lock(m_mutex);
        continuous = m_options.sink ? m_taken > 0 : m_inFrame;
    }
    Pace(bytes.size(), continuous);
    std::lock_guard lock(m_mutex);
    // Counts raw bytes, flow control and escapes included. The lock stays held through the parsing
    // below, so a thread woken in WaitForBytes finds this whole chunk already handled.
    m_taken += bytes.size();
    m_changed.notify_all();
    if (m_options.sink)
        return;
    for (char ch : bytes) {
        auto b = static_cast<std::uint8_t>(ch);
        // XON and XOFF belong to the line's flow control; the framing keeps them out of the data.
        if (b == 0x11 || b == 0x13)
            continue;
        if (!m_inFrame) {
            if (b == kRdaFlag) {
                m_inFrame = true;
                m_escape = false;
                m_frame.clear();
                m_need = 0;
            }
            continue;
        }
        if (m_escape) {
            m_escape = false;
            // Only the complements of 11, 13 and 5C may follow an escape. Anything else drops the
            // frame, and the parser skips bytes until the next flag.
            if (b != 0xEE && b != 0xEC && b != 0xA3) {
                ++m_badFrames;
                m_inFrame = false;
                continue;
            }
            b ^= 0xFF;
        } else if (b == kRdaEsc) {
            m_escape = true;
            continue;
        }
        m_frame.push_back(b);
        // The full length is known after two bytes: the size field itself, what it counts, and the
        // check. A one-byte read has size 7, so m_need is 2 + 7 + 1 = 10.
        if (m_frame.size() == 2)
            m_need = 2 + (static_cast<std::size_t>(m_frame[0]) << 8 | m_frame[1]) + 1;
        if (m_frame.size() == 3 && m_frame[2] != kFlow) {
            ++m_badFrames;
            m_inFrame = false;
            continue;
        }
        if (m_frame.size() >= 3 && m_frame.size() == m_need) {
            m_inFrame = false;
            std::uint8_t sum = 0;
            for (std::size_t i = 2; i + 1 < m_need; ++i)
                sum ^= m_frame[i];
            // A size of 0 or 1 has no room for both flow byte and type, which gives an m_need
            // below 5 and counts as a bad frame whatever its check.
            if (m_need < 5 || sum != m_frame[m_need - 1]) {
                ++m_badFrames;
                continue;
            }
            Handle(sim, m_frame);
        }
    }
}

void RdaDevice::Handle(ModemSim& sim, const std::vector<std::uint8_t>& frame)
{
    // frame: size (2), FF, command, address (4), data..., check
    const std::size_t size = m_need - 3;
    // Size 7 is flow byte, command, four address bytes and one data byte. Below that there is no
    // frame[8] to take as data, so this test must stay ahead of the pointers.
    if (size < 7) {
        Violation("request of size " + std::to_string(size) + " has no data");
        return;
    }
    const std::uint8_t command = frame[3];
    const std::uint32_t address = Le32(&frame[4]);
    const std::uint8_t* data = &frame[8];
    const std::size_t dataLength = size - 6;  // size counts FF, command and address: 6 bytes
    switch (command) {
    case 0x02:
    case 0x04:
        if (size != 7 || data[0] != 0x03) {
            Violation("read request of size " + std::to_string(size));
            return;
        }
        // Set before the test below, so the read that triggers the silence goes unanswered itself,
        // as do all reads after it. Writes are still carried out.
        if (m_options.silentFromRead == address)
            m_silent = true;
        if (!m_options.answerReads || m_silent)
            return;
        {
            // The line is held once at most: m_lineHeld stays set, so a repeated read of the same
            // address is answered without another XOFF.
            const bool hold = !m_lineHeld && m_options.holdLineAtRead == address;
            m_lineHeld = m_lineHeld || hold;
            if (command == 0x02)
                Answer(sim, Le32Text(ReadWord(address)), hold);
            else
                Answer(sim, std::string(1, static_cast<char>(m_regs[0])), hold);
        }
        return;
    case 0x82:
    case 0x83:
        // 82 writes exactly one word, 83 one or more whole words at rising addresses.
        if (dataLength == 0 || dataLength % 4 != 0 || (command == 0x82 && dataLength != 4)) {
            Violation("word write with " + std::to_string(dataLength) + " data bytes");
            return;
        }
        for (std::size_t i = 0; i < dataLength / 4; ++i)
            WriteWord(address + static_cast<std::uint32_t>(4 * i), Le32(data + 4 * i));
        // A command runs once the frame that gave its slot a command word has been stored whole.
        for (int slot = 0; slot < 2 && m_loaderRunning; ++slot) {
            const std::uint32_t word0 = kCtrl + kSlotOffset[slot];
            // The first comparison keeps the unsigned subtraction from wrapping. A 16-byte write
            // at kCtrl + 4 covers slot 0's command word (distance 0) but not slot 1's (distance
            // 20). Writing only a slot's parameters starts nothing, and neither does a command
            // word of 0.
            if (word0 >= address && word0 - address < dataLength && ReadWord(word0) != 0)
                RunCommand(sim, slot);
        }
        return;
    case 0x84:
        if (size != 7) {
            Violation("register write of size " + std::to_string(size));
            return;
        }
        WriteReg(sim, address, data[0]);
        return;
    default:
        Violation("unknown command " + std::to_string(command));
    }
}

void RdaDevice::Answer(ModemSim& sim, std::string_view data, bool holdLine)
{
    std::string frame = Frame(0x03, data);
    // The noise holds a stray flag and is followed by a whole frame with a wrong check; the good
    // frame comes last. The length of 3 is given because the text ends in a zero byte, which would
    // otherwise be lost.
    if (m_options.noiseBeforeAnswers)
        frame = std::string("\x01\xAD\x00", 3) + Frame(0x03, data, true) + frame;
    // Ahead of the answer: the host's driver has stopped its output before the answer can be read.
    if (holdLine)
        frame.insert(frame.begin(), kXoff);
    Pace(frame.size(), false);
    if (m_options.answerGap.count() > 0) {
        std::size_t half = frame.size() / 2;
        sim.InjectRaw(frame.substr(0, half));
        // The second half comes later, so the host can meet an answer that stops in mid-frame.
        sim.InjectRaw(frame.substr(half), m_options.answerGap);
    } else {
        sim.InjectRaw(frame);
    }
}

void RdaDevice::Event(ModemSim& sim, std::uint32_t code, std::chrono::milliseconds after, bool holdLine)
{
    std::string frame = EventFrame(code);
    if (holdLine)
        frame.insert(frame.begin(), kXoff);
    Pace(frame.size(), false);
    sim.InjectRaw(frame, after);
}

// A word never written reads as 0. The lookup does not insert it, which keeps this const.
std::uint32_t RdaDevice::ReadWord(std::uint32_t address) const
{
    auto found = m_memory.find(address);
    return found == m_memory.end() ? 0 : found->second;
}

void RdaDevice::Violation(std::string text)
{
    m_violations.push_back(std::move(text));
}

// Records writes that touch a slot or buffer still in use; the write itself goes ahead in
// WriteWord. With a command reading 8 bytes from B, B and B + 4 are violations and B + 8 is not.
// Commands that read no buffer guard only their slot.
void RdaDevice::CheckWrite(std::uint32_t address)
{
    auto now = Clock::now();
    for (const Running& r : m_running) {
        if (now >= r.until)
            continue;
        std::uint32_t slot = kCtrl + kSlotOffset[r.slot];
        if (address >= slot && address < slot + 4 * kSlotWords)
            Violation("slot " + std::to_string(r.slot) + " written at " + Hex32(address) + " while its command runs");
        if (r.bytes > 0 && address >= r.buffer && address < r.buffer + r.bytes)
            Violation("buffer " + Hex32(r.buffer) + " written at " + Hex32(address) + " while a command reads it");
    }
}

void RdaDevice::WriteWord(std::uint32_t address, std::uint32_t value)
{
    if (m_loaderRunning)
        CheckWrite(address);
    m_memory[address] = value;
}

void RdaDevice::WriteReg(ModemSim& sim, std::uint32_t reg, std::uint8_t value)
{
    m_regs[reg & 0xFF] = value;
    if (reg != 5)
        return;
    if (value == 0xFD && m_options.hostModeEvent) {
        // Only register 5 sets something off. FD reports host mode if the options ask for it; FF
        // starts the loader, once, and only after the host has stored FF at kRamrunStart.
        Event(sim, m_options.hostModeCode);
    } else if (value == 0xFF && ReadWord(kRamrunStart) == 0xFF && !m_loaderRunning) {
        if (!m_options.loaderStarts)
            return;
        // The loader publishes where its command slots and buffers are.
        m_loaderRunning = true;
        // The host can follow a chain: kFpcPointer gives kFpcInfo, the word at + 0xA4 there gives
        // kCtrl, and kCtrl + 44 to + 52 give the three buffers, with their size at + 56.
        m_memory[kFpcPointer] = kFpcInfo;
        m_memory[kFpcInfo + 0xA4] = kCtrl;
        m_memory[kCtrl] = 0x00000001;
        for (int k = 0; k < 3; ++k)
            m_memory[kCtrl + 44 + 4 * static_cast<std::uint32_t>(k)] = kBuffers[k];
        // An override changes only what the host is told; RunCommand goes on checking against
        // bufferWords.
        m_memory[kCtrl + 56] = m_options.reportedBufferBytes.value_or(4 * m_options.bufferWords);
        const std::uint32_t started[] = {0xFF000004, 0x00000057, 0xF0};
        // loaderStartEvents cuts the sequence short: with 2, the last event is never sent.
        for (int k = 0; k < 3 && k < m_options.loaderStartEvents; ++k)
            Event(sim, started[k]);
    }
}

// Carries the command out at once and only afterwards works out when it would be finished. The
// flash therefore holds the result before the completion event goes out, while m_running keeps
// slot and buffer guarded until that time.
void RdaDevice::RunCommand(ModemSim& sim, int slot)
{
    const std::uint32_t base = kCtrl + kSlotOffset[slot];
    FlashCommand c;
    c.slot = slot;
    c.command = ReadWord(base);
    c.offset = ReadWord(base + 4);
    c.buffer = ReadWord(base + 8);
    c.count = ReadWord(base + 12);
    m_commands.push_back(c);

    const bool known = std::find(std::begin(kBuffers), std::end(kBuffers), c.buffer) != std::end(kBuffers);
    const std::uint32_t room = 4 * m_options.bufferWords;
    std::uint32_t reads = 0;  // bytes of the buffer the command reads while it runs
    bool complete = true;
    switch (c.command) {
    case 1:  // program
        // The source must be the start of one of the published buffers and the count whole words
        // that fit it: with 1024 buffer words, 4096 bytes pass, while 4100 or 4094 are violations.
        if (!known || c.count == 0 || c.count > room || c.count % 4 != 0) {
            Violation("program from " + Hex32(c.buffer) + " of " + std::to_string(c.count) + " bytes");
            break;
        }
        // The image grows on demand, with gaps reading as erased (FF). The sum is taken in size_t
        // so that a high offset plus the count does not wrap at 32 bits.
        if (m_flash.size() < static_cast<std::size_t>(c.offset) + c.count)
            m_flash.resize(static_cast<std::size_t>(c.offset) + c.count, 0xFF);
        for (std::uint32_t i = 0; i < c.count; i += 4) {
            std::uint32_t word = ReadWord(c.buffer + i);
            for (int k = 0; k < 4; ++k)
                m_flash[c.offset + i + static_cast<std::uint32_t>(k)] = static_cast<std::uint8_t>(word >> (8 * k));
        }
        // Spoils one bit of the first programmed range, once only, so programming that range again
        // stores it correctly.
        if (m_options.corruptFlash && !m_flashCorrupted) {
            m_flash[c.offset] ^= 0x04;
            m_flashCorrupted = true;
        }
        reads = c.count;
        break;
    case 2:  // erase one 64 KiB sector
        if (m_flash.size() < static_cast<std::size_t>(c.offset) + 0x10000)
            m_flash.resize(static_cast<std::size_t>(c.offset) + 0x10000, 0xFF);
        std::fill_n(m_flash.begin() + c.offset, 0x10000, 0xFF);
        break;
    case 5: {  // FCS check: count entries of offset, length, FCS
        if (!known || c.count == 0 || 12 * c.count > room) {
            Violation("FCS check from " + Hex32(c.buffer) + " with " + std::to_string(c.count) + " entries");
            complete = false;
            break;
        }
        m_fcsTable.clear();
        bool all = true;
        for (std::uint32_t e = 0; e < c.count; ++e) {
            std::array<std::uint32_t, 3> entry = {ReadWord(c.buffer + 12 * e), ReadWord(c.buffer + 12 * e + 4),
                                                  ReadWord(c.buffer + 12 * e + 8)};
            m_fcsTable.push_back(entry);
            // FlashBytes and not Flash, which would take the mutex OnBytes already holds. After
            // the first mismatch no further FCS is computed, but the remaining entries still go
            // into the table.
            std::vector<std::uint8_t> bytes = FlashBytes(entry[0], entry[1]);
            all = all && Fcs24(bytes.data(), bytes.size()) == entry[2];
        }
        m_fcsPassed = all;
        // A failed check is never reported complete: the host waits in vain.
        complete = all;
        reads = 12 * c.count;
        break;
    }
    case 4:
        m_ended = true;
        break;
    default:
        Violation("unknown flash command " + std::to_string(c.command) + " in slot " + std::to_string(slot));
        complete = false;
    }
    auto now = Clock::now();
    // Commands queue up even across slots. With a command time of 50 ms, one given at 0 ends at
    // 50; another given at 10 in the other slot starts at 50 and ends at 100, so its event is due
    // 90 ms after it was given.
    m_busyUntil = std::max(m_busyUntil, now) + m_options.commandTime;
    m_running.erase(std::remove_if(m_running.begin(), m_running.end(), [&](const Running& r) { return now >= r.until; }),
                    m_running.end());
    // Commands are counted from 1 over both slots, refused ones included, and the options that
    // name a completion use this number.
    const int number = static_cast<int>(m_commands.size());
    if (number == m_options.withholdCompletionOf)
        complete = false;
    // A command without a completion is never over, so later writes to its slot, or to a buffer it
    // reads, stay violations.
    m_running.push_back(Running{slot, c.buffer, reads, complete ? m_busyUntil : Clock::time_point::max()});
    // The event names the slot: F0 for slot 0, F1 for slot 1.
    if (complete)
        Event(sim, 0xF0 + static_cast<std::uint32_t>(slot),
              std::chrono::duration_cast<std::chrono::milliseconds>(m_busyUntil - now),
              number == m_options.holdLineAtCompletionOf);
}

std::vector<std::uint8_t> RdaDevice::Flash(std::uint32_t offset, std::size_t length) const
{
    std::lock_guard lock(m_mutex);
    return FlashBytes(offset, length);
}

// Needs the caller's lock. Bytes past the end of the image come back as FF, like erased flash, so
// the result has the full length asked for.
std::vector<std::uint8_t> RdaDevice::FlashBytes(std::uint32_t offset, std::size_t length) const
{
    std::vector<std::uint8_t> out(length, 0xFF);
    for (std::size_t i = 0; i < length && offset + i < m_flash.size(); ++i)
        out[i] = m_flash[offset + i];
    return out;
}

std::uint32_t RdaDevice::Memory(std::uint32_t address) const
{
    std::lock_guard lock(m_mutex);
    return ReadWord(address);
}

std::uint8_t RdaDevice::Register(std::uint32_t reg) const
{
    std::lock_guard lock(m_mutex);
    return m_regs[reg & 0xFF];
}

// Returns a copy made under the lock, as the other container getters do, so a test can go through
// it while the simulator adds more.
std::vector<RdaDevice::FlashCommand> RdaDevice::FlashCommands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::array<std::uint32_t, 3>> RdaDevice::FcsTable() const
{
    std::lock_guard lock(m_mutex);
    return m_fcsTable;
}

bool RdaDevice::FcsPassed() const
{
    std::lock_guard lock(m_mutex);
    return m_fcsPassed;
}

bool RdaDevice::Ended() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

std::vector<std::string> RdaDevice::Violations() const
{
    std::lock_guard lock(m_mutex);
    return m_violations;
}

int RdaDevice::BadFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_badFrames;
}

std::size_t RdaDevice::BytesTaken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

// The count runs from the device's creation and not from this call, so it returns true at once if
// enough bytes have come already, and false when the time-out passes first. The wait gives up the
// lock, which lets OnBytes go on.
bool RdaDevice::WaitForBytes(std::size_t bytes, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_taken >= bytes; });
}

}  // namespace corv::modemsim
