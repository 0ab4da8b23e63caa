// The module's side of the serial download protocol, as a byte handler of the simulator.
//
// It answers the two-stage handshake, then takes framed requests: begin (version bytes), data blocks with
// tokens, end, and run-new-software, after which it waits for a new handshake. A second-stage byte that comes
// again between frames is answered again. Data blocks are kept in
// order; a block that comes again with the token it was first sent with (its reply was lost) is answered
// again and not stored twice. Faults can be injected per step: a lost reply, a reply with a broken CRC,
// or a status other than success; a lost reply for every request of a step is a module that stopped
// answering.
//
// With a baud rate set, the device takes bytes no faster than the line would carry them (10 bits per
// byte) and sends its replies at the same pace, so a pty behaves like a serial line of that speed. The
// line counts as busy without a break from a frame's first byte to its last (the tool writes a frame
// at once), and in sink mode from the first byte on, so the simulator's own wake-up delays between two
// reads are not taken for an idle line.
//
// The device's frame code is written apart from the tool's codec on purpose: a test then checks one
// reading of the protocol against another.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace corv::modemsim {

// The device's frame check: CRC-16 with polynomial 0x1021 and start 0 (the XMODEM form), worked out bit by bit;
// the tool uses a table, so a mistake in one cannot hide in both.
std::uint16_t PellamDeviceCrc(const std::uint8_t* bytes, std::size_t count);

// Handshake bytes the module answers: SYNC1 -> ACK1, SYNC2 -> ACK2.
struct PellamSyncBytes {
    std::uint8_t sync1 = 0x7E;
    std::uint8_t ack1 = 0xE7;
    std::uint8_t sync2 = 0x5A;
    std::uint8_t ack2 = 0xA5;
};

enum class PellamStep { Begin, Data, End, Run };

struct PellamFault {
    enum class Kind {
        LoseReply,  // the request is handled but not answered
        BadCrc,     // the reply goes out with its CRC's low byte inverted
        Status,     // the reply carries `status` (a data block with a status is not stored)
    };
    PellamStep step = PellamStep::Data;
    Kind kind = Kind::LoseReply;
    int first = 0;  // index of the first request of the step it applies to (0 = the step's first request)
    int count = 1;  // how many requests from there on; 0 = every one
    std::uint16_t status = 0;
};

struct PellamDeviceOptions {
    int baud = 0;       // line rate to pace bytes at; 0 = no pacing
    bool sink = false;  // take and count bytes only, no protocol (a plain receiver for raw throughput)
    PellamSyncBytes sync;
    std::vector<PellamFault> faults;
    // How long the module works on what it received before its answer starts: a handshake byte, and
    // a request (a data block goes to flash first).
    std::chrono::microseconds syncDelay{2000};
    std::chrono::microseconds frameDelay{10000};
    // How long the module takes to answer the run request, when longer than frameDelay (it restarts).
    std::chrono::microseconds runDelay{0};
    // Once the handshake is done the module's line takes no new open (the device locks it before its last
    // handshake answer): the tool's open for the framed steps fails, the port it has open goes on working.
    bool refuseOpensAfterSync = false;
};

class PellamDevice {
public:
    // Installs a device as the simulator's byte handler; the handler keeps it alive.
    static std::shared_ptr<PellamDevice> Install(ModemSim& sim, PellamDeviceOptions options);

    explicit PellamDevice(PellamDeviceOptions options) : m_options(std::move(options)) {}

    // What arrived: the stored image, the version bytes of the last begin request, the number of
    // requests per step (repeats included), blocks that came again, raw bytes taken.
    std::vector<std::uint8_t> Image() const;
    std::array<std::uint8_t, 4> Version() const;
    int Requests(PellamStep step) const;
    int RepeatedBlocks() const;
    std::size_t BytesTaken() const;
    bool WaitForBytes(std::size_t bytes, std::chrono::milliseconds timeout) const;
    // Since when the device has kept the proper answer back: its last request met a fault (the reply was
    // lost, broken or carried a failure status), or, as a sink, it took bytes and answers none. Empty
    // while the tool's request is being answered, and again as soon as further bytes arrive. A test's
    // clock may run ahead from then on, while the line is quiet, so that a time-out meant to run out
    // does so quickly and no other does.
    std::optional<std::chrono::steady_clock::time_point> WithheldSince() const;

    // A module switched off hears nothing: what the tool sends meanwhile is lost, as on a real line.
    void SetPowered(bool on) { m_powered.store(on); }
    // A late proper answer (status 0) to the last run request, after a faulty one: the frame goes out at
    // once, unpaced. Any thread.
    void AnswerRunAgain(ModemSim& sim);

private:
    void OnBytes(ModemSim& sim, std::string_view bytes);
    enum class Mode { Sync, Frames };

    // Waits until `bytes` more have crossed the line; `continuous` when they followed earlier ones
    // without a pause on the sender's side.
    void Pace(std::size_t bytes, bool continuous);
    void Send(ModemSim& sim, std::vector<std::uint8_t> frame, std::chrono::microseconds delay);
    // Caller holds m_mutex. Handles complete frames at the front of m_rx.
    void ParseFrames(ModemSim& sim);
    void Handle(ModemSim& sim, std::uint8_t code, const std::uint8_t* payload, std::size_t length);
    const PellamFault* FaultFor(PellamStep step, int index) const;

    PellamDeviceOptions m_options;
    std::atomic<bool> m_powered{true};
    std::chrono::steady_clock::time_point m_lineFree{};  // simulator thread only

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Mode m_mode = Mode::Sync;
    std::vector<std::uint8_t> m_rx;
    std::vector<std::uint8_t> m_image;
    std::array<std::uint8_t, 4> m_version{};
    std::uint32_t m_token = 0;      // the token the next new block must carry
    std::uint32_t m_lastToken = 0;  // the token the last stored block carried
    bool m_haveBlock = false;
    int m_requests[4] = {};
    int m_repeated = 0;
    std::size_t m_taken = 0;
    std::optional<std::chrono::steady_clock::time_point> m_withheldSince;
};

}  // namespace corv::modemsim
