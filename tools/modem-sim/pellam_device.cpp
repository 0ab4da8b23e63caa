/*
 * Plays a module's loader on a serial line. OnBytes first answers a two-byte handshake, then
 * collects framed requests, which ParseFrames checks and Handle carries out: begin, data blocks,
 * end and run. Planned faults can change, spoil or drop a reply, and Pace makes traffic take the
 * time it would need at the configured baud rate. A successful run request puts the device back in
 * the handshake state. The counters and the image are guarded by m_mutex, and m_changed wakes a
 * test that waits for bytes.
 */
#include "tools/modem-sim/pellam_device.h"

#include <algorithm>
#include <thread>

namespace corv::modemsim {

namespace {

constexpr std::uint8_t kHead = 0xAA;
constexpr std::size_t kMaxPayload = 8192 + 4;  // the largest data request the tool sends

std::uint16_t Crc(const std::uint8_t* bytes, std::size_t count)
{
    return PellamDeviceCrc(bytes, count);
}

}  // namespace

// Bit by bit, MSB first, polynomial 0x1021, start 0.
std::uint16_t PellamDeviceCrc(const std::uint8_t* bytes, std::size_t count)
{
    // Starting at 0 means leading zero bytes leave the sum at 0. The single byte 0x01 moves up to
    // 0x8000 in seven shifts, and the eighth makes it 0x1021.
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

namespace {

std::vector<std::uint8_t> Frame(std::uint8_t code, const std::vector<std::uint8_t>& payload)
{
    // Length and CRC go high byte first. The CRC leaves out the head byte, as the check in
    // ParseFrames does. A reply with just a status is 5 + 2 + 2 = 9 bytes.
    std::vector<std::uint8_t> f = {kHead, 0x00, code, static_cast<std::uint8_t>(payload.size() >> 8),
                                   static_cast<std::uint8_t>(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint16_t crc = Crc(f.data() + 1, f.size() - 1);
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(static_cast<std::uint8_t>(crc));
    return f;
}

bool IsRequest(std::uint8_t code) { return code == 1 || code == 3 || code == 5 || code == 7; }

PellamStep StepOf(std::uint8_t code)
{
    switch (code) {
    case 1: return PellamStep::Begin;
    case 3: return PellamStep::Data;
    case 5: return PellamStep::End;
    // ParseFrames lets only codes 1, 3, 5 and 7 through, so the default stands for 7.
    default: return PellamStep::Run;
    }
}

}  // namespace

std::shared_ptr<PellamDevice> PellamDevice::Install(ModemSim& sim, PellamDeviceOptions options)
{
    auto device = std::make_shared<PellamDevice>(std::move(options));
    sim.SetEcho(false);
    sim.SetByteHandler([device](ModemSim& s, std::string_view bytes) { device->OnBytes(s, bytes); });
    return device;
}

std::vector<std::uint8_t> PellamDevice::Image() const
{
    std::lock_guard lock(m_mutex);
    return m_image;
}

std::array<std::uint8_t, 4> PellamDevice::Version() const
{
    std::lock_guard lock(m_mutex);
    return m_version;
}

int PellamDevice::Requests(PellamStep step) const
{
    std::lock_guard lock(m_mutex);
    return m_requests[static_cast<int>(step)];
}

int PellamDevice::RepeatedBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_repeated;
}

std::size_t PellamDevice::BytesTaken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

std::optional<std::chrono::steady_clock::time_point> PellamDevice::WithheldSince() const
{
    std::lock_guard lock(m_mutex);
    return m_withheldSince;
}

bool PellamDevice::WaitForBytes(std::size_t bytes, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // m_taken counts from installation and is never reset, so the caller passes a total. Bytes
    // count once their time on the line has passed.
    return m_changed.wait_for(lock, timeout, [&] { return m_taken >= bytes; });
}

void PellamDevice::AnswerRunAgain(ModemSim& sim)
{
    {
        // The lock ends before the frame is injected, so the mutex is not held during the call
        // into the simulator.
        std::lock_guard lock(m_mutex);
        m_withheldSince.reset();
    }
    std::vector<std::uint8_t> frame = {kHead, 0x00, 8, 0x00, 0x02, 0x00, 0x00};  // the run reply, status 0
    const std::uint16_t crc = Crc(frame.data() + 1, frame.size() - 1);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc));
    sim.InjectRaw(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

void PellamDevice::Pace(std::size_t bytes, bool continuous)
{
    if (m_options.baud <= 0)
        return;
    // Each byte is 10 bits on the line (start, 8 data, stop). The line is busy until m_lineFree; bytes
    // that start a transmission start now.
    auto now = std::chrono::steady_clock::now();
    // At 115200 baud, 1152 bytes take 1152 * 10 / 115200 = 0.1 s.
    auto busy = std::chrono::nanoseconds(static_cast<long long>(bytes) * 10 * 1'000'000'000LL / m_options.baud);
    // Bytes that continue a transmission are timed from the end of the previous ones, so delays
    // between calls do not add up. If that end has already passed, the sleep returns at once.
    m_lineFree = (continuous ? m_lineFree : std::max(m_lineFree, now)) + busy;
    std::this_thread::sleep_until(m_lineFree);
}

void PellamDevice::Send(ModemSim& sim, std::vector<std::uint8_t> frame, std::chrono::microseconds delay)
{
    // Handle and the handshake call this with m_mutex held, so accessors on other threads wait
    // through the delay and the line time.
    std::this_thread::sleep_for(delay);
    Pace(frame.size(), false);
    sim.InjectRaw(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

void PellamDevice::OnBytes(ModemSim& sim, std::string_view bytes)
{
    if (!m_powered.load())
        return;
    bool continuous;
    {
        std::lock_guard lock(m_mutex);
        m_withheldSince.reset();
        // Inside a frame the bytes belong to a running transmission; between frames, or during the
        // handshake, a new one starts.
        continuous = m_options.sink ? m_taken > 0 : m_mode == Mode::Frames && !m_rx.empty();
    }
    // Pacing sleeps without the mutex, so a test can query the device while bytes are on the line.
    Pace(bytes.size(), continuous);
    std::unique_lock lock(m_mutex);
    m_taken += bytes.size();
    m_changed.notify_all();
    // A sink counts bytes and never parses or answers; the time noted is that of the latest bytes.
    if (m_options.sink) {
        m_withheldSince = std::chrono::steady_clock::now();
        return;
    }
    for (char c : bytes) {
        auto b = static_cast<std::uint8_t>(c);
        // Only an empty m_rx means "between frames"; inside a frame the same value is ordinary
        // data. The byte is not consumed here, so the handshake branch below answers it.
        if (m_mode == Mode::Frames && m_rx.empty() && b == m_options.sync.sync1)
            m_mode = Mode::Sync;  // a new handshake: the tool starts over
        if (m_mode == Mode::Frames && m_rx.empty() && b == m_options.sync.sync2) {
            // The second handshake byte again, between frames: the tool missed the answer (it empties its
            // input before every write, and a late first-stage answer makes it write the byte twice).
            Send(sim, {m_options.sync.ack2}, m_options.syncDelay);
            continue;
        }
        if (m_mode == Mode::Sync) {
            if (b == m_options.sync.sync1) {
                Send(sim, {m_options.sync.ack1}, m_options.syncDelay);
            } else if (b == m_options.sync.sync2) {
                // Set before the answer goes out, so the refusal is already in force when the tool
                // reads it.
                if (m_options.refuseOpensAfterSync)
                    sim.RefuseOpens(true);
                Send(sim, {m_options.sync.ack2}, m_options.syncDelay);
                m_mode = Mode::Frames;
                m_rx.clear();
            }
            continue;
        }
        // Noise before a head byte is dropped, which keeps m_rx empty between frames, as the
        // handshake checks above require.
        if (m_rx.empty() && b != kHead)
            continue;
        m_rx.push_back(b);
        // Parsing after every byte means a change of mode applies to the very next byte, even
        // within the same call.
        ParseFrames(sim);
    }
}

void PellamDevice::ParseFrames(ModemSim& sim)
{
    for (;;) {
        std::size_t skip = 0;
        while (skip < m_rx.size() && m_rx[skip] != kHead)
            ++skip;
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(skip));
        // The head, a zero byte, the code and two length bytes must be there before the size is
        // known.
        if (m_rx.size() < 5)
            return;
        std::size_t length = (std::size_t{m_rx[3]} << 8) | m_rx[4];
        if (m_rx[1] != 0x00 || !IsRequest(m_rx[2]) || length > kMaxPayload) {
            m_rx.erase(m_rx.begin());  // not a frame start: look for the next head
            continue;
        }
        if (m_rx.size() < 7 + length)
            return;
        std::uint16_t crc = static_cast<std::uint16_t>((m_rx[5 + length] << 8) | m_rx[6 + length]);
        // A damaged request gets no reply. Only its head byte is dropped, since a real frame may
        // begin among the bytes after it.
        if (crc != Crc(m_rx.data() + 1, 4 + length)) {
            m_rx.erase(m_rx.begin());
            continue;
        }
        std::vector<std::uint8_t> frame(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(7 + length));
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(7 + length));
        // The payload pointer refers to the local copy, because the frame has already been erased
        // from m_rx.
        Handle(sim, frame[2], frame.data() + 5, length);
        if (m_mode == Mode::Sync)
            return;
    }
}

const PellamFault* PellamDevice::FaultFor(PellamStep step, int index) const
{
    for (const PellamFault& f : m_options.faults) {
        // Requests are numbered from 0 for each step, and the first matching entry wins. With
        // first 2 and count 3 the fault hits requests 2, 3 and 4; count 0 has no end.
        if (f.step != step || index < f.first)
            continue;
        if (f.count == 0 || index < f.first + f.count)
            return &f;
    }
    return nullptr;
}

void PellamDevice::Handle(ModemSim& sim, std::uint8_t code, const std::uint8_t* payload, std::size_t length)
{
    PellamStep step = StepOf(code);
    // Repeated requests count too, so a fault with count 1 lets the tool's second try through.
    int index = m_requests[static_cast<int>(step)]++;
    const PellamFault* fault = FaultFor(step, index);
    std::uint16_t status = fault && fault->kind == PellamFault::Kind::Status ? fault->status : 0;

    std::vector<std::uint8_t> reply = {static_cast<std::uint8_t>(status >> 8), static_cast<std::uint8_t>(status)};
    switch (step) {
    case PellamStep::Begin:
        if (length == 4)
            std::copy(payload, payload + 4, m_version.begin());
        else if (status == 0)
            reply = {0x00, 0x01};
        // With a status fault the old image and token stay as they were.
        if (status == 0) {
            m_image.clear();
            m_token = 0;
            m_haveBlock = false;
        }
        reply.push_back(0x00);  // the value the tool does not use
        reply.push_back(0x01);
        break;
    case PellamStep::Data: {
        std::uint32_t token = 0;
        if (length >= 4)
            token = (std::uint32_t{payload[0]} << 24) | (std::uint32_t{payload[1]} << 16) |
                    (std::uint32_t{payload[2]} << 8) | payload[3];
        if (status == 0) {
            // The first block after a begin must carry token 0, and each later one the token from
            // the last reply. After 8192 bytes that is 0xB1002001.
            if (length >= 4 && token == m_token) {
                m_image.insert(m_image.end(), payload + 4, payload + length);
                m_lastToken = token;
                m_haveBlock = true;
                // Tokens are the module's business; these count blocks and are never 0 after the first.
                m_token = 0xB1000000u + static_cast<std::uint32_t>(m_image.size() & 0xFFFFFF) + 1;
            } else if (length >= 4 && m_haveBlock && token == m_lastToken) {
                ++m_repeated;
            } else {
                reply = {0x00, 0x01};  // a token the module never gave
            }
        }
        // The token is sent whatever the status. After a status fault it is unchanged, so the same
        // block can be sent again with it.
        for (int shift = 24; shift >= 0; shift -= 8)
            reply.push_back(static_cast<std::uint8_t>(m_token >> shift));
        break;
    }
    case PellamStep::End:
        break;
    case PellamStep::Run:
        // This happens even if the reply is then lost: the module has started and expects a new
        // handshake.
        if (status == 0)
            m_mode = Mode::Sync;
        break;
    }
    m_changed.notify_all();
    if (!fault || fault->kind != PellamFault::Kind::LoseReply) {
        auto frame = Frame(static_cast<std::uint8_t>(code + 1), reply);
        // Inverting the low CRC byte is certain to make the check fail while the frame keeps its
        // length.
        if (fault && fault->kind == PellamFault::Kind::BadCrc)
            frame.back() ^= 0xFF;
        Send(sim, std::move(frame), step == PellamStep::Run ? std::max(m_options.frameDelay, m_options.runDelay)
                                                            : m_options.frameDelay);
    }
    // Set for every kind of fault, including those whose reply was sent; the next incoming bytes
    // clear it.
    if (fault)
        m_withheldSince = std::chrono::steady_clock::now();
}

}  // namespace corv::modemsim
