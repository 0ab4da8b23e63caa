// The chip side of the RDA boot monitor and its RAM-run loader, as a byte handler of the simulator.
//
// Frames in both directions: AD, size (2, big-endian), FF, payload, check (exclusive-or of FF and the
// payload); after the start flag every 11, 13 and 5C goes as 5C and its complement. The monitor answers
// word and register reads (type 3), takes word, block and register writes, reports host mode with the
// event FF000001 once register 5 gets FD, and starts the loader when 81C000A0 holds FF and register 5
// gets FF (events FF000004, 57, F0). The loader then publishes its control block (two command slots,
// three RAM buffers of W words) and runs the commands written into its slots: program, sector erase,
// FCS check of the flash, end; each completes with the event F0 + slot.
//
// The flash model is a byte array that starts erased (FF). Program writes the buffer's bytes at the
// offset as a loader that erases each sector it first touches would; erase sets 64 KiB to FF.
//
// The device keeps the host to the loader's rules and records every breach: a command slot written
// while its command still runs, a buffer written while a running command reads it, a command naming
// something other than one of the three buffers or more than W words. Frame checks and the FCS are
// computed here with code of the device's own, never the engine's.
//
// With a baud rate set, bytes are taken no faster than the line would carry them (10 bits a byte) and
// answers go out at the same pace.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corv::modemsim {

struct RdaDeviceOptions {
    int baud = 0;        // line rate to pace bytes at; 0 = no pacing
    bool sink = false;   // take and count bytes only (a plain receiver for raw line throughput)
    std::uint32_t probeValue = 0x09120711;  // the word at 01A24004
    std::uint16_t chipId = 0x8809;          // the upper half of the word at 01A24000
    std::uint32_t bufferWords = 8192;       // W, the size of each loader buffer
    // Reported at ctrl+56 instead of 4 W (a loader with a damaged control block).
    std::optional<std::uint32_t> reportedBufferBytes;
    bool ebcConfig = true;   // the boot ROM holds an external RAM configuration block
    // Answers to reads come in two bursts this far apart.
    std::chrono::milliseconds answerGap{0};
    // Bytes that are no frame, and a frame with a wrong check, go out ahead of every answer.
    bool noiseBeforeAnswers = false;
    // Time the loader takes for each flash command before it reports completion.
    std::chrono::milliseconds commandTime{0};
    bool answerReads = true;    // false: reads are never answered
    bool hostModeEvent = true;  // false: host mode is never reported
    std::uint32_t hostModeCode = 0xFF000001;  // the event that reports host mode (another: a wrong report)
    bool loaderStarts = true;   // false: the loader never reports that it started
    int loaderStartEvents = 3;  // how many of its three start events the loader sends
    bool corruptFlash = false;  // the first programmed byte gets a bit flipped, so the FCS check fails
    // The loader never reports the completion of its flash command number N (counted from 1); 0: of none.
    int withholdCompletionOf = 0;
    // From the first read of this address on, no read is answered (a register read counts as a read of its
    // register number).
    std::optional<std::uint32_t> silentFromRead;
    // Ahead of its answer to the first read of this address (counted the same way), and ahead of the
    // completion event of flash command N (counted from 1; 0: none), the chip stops the host's output with
    // XOFF and never lets it go on: the host's next write cannot leave.
    std::optional<std::uint32_t> holdLineAtRead;
    int holdLineAtCompletionOf = 0;
};

class RdaDevice {
public:
    // Where the simulated loader keeps its control block and buffers.
    static constexpr std::uint32_t kFpcInfo = 0x81C01000;
    static constexpr std::uint32_t kCtrl = 0x81C02000;
    static constexpr std::uint32_t kBuffers[3] = {0x82000000, 0x82010000, 0x82020000};
    // The boot ROM's external RAM configuration words.
    static constexpr std::uint32_t kEbcValue0 = 0x10203040;
    static constexpr std::uint32_t kEbcValue1 = 0x50607080;

    struct FlashCommand {
        int slot = 0;
        std::uint32_t command = 0;  // 1 program, 2 erase, 4 end, 5 check
        std::uint32_t offset = 0;
        std::uint32_t buffer = 0;
        std::uint32_t count = 0;
    };

    // Installs a device as the simulator's byte handler; the handler keeps it alive.
    static std::shared_ptr<RdaDevice> Install(ModemSim& sim, RdaDeviceOptions options = {});
    explicit RdaDevice(RdaDeviceOptions options) : m_options(std::move(options)) { Reset(); }

    // A chip-to-host frame, escaped, as the chip sends it; `badCheck` spoils its check byte.
    static std::string Frame(std::uint8_t type, std::string_view data, bool badCheck = false);
    static std::string EventFrame(std::uint32_t code);
    // The chip's 24-bit flash check over bytes.
    static std::uint32_t Fcs24(const std::uint8_t* data, std::size_t length);

    // The flash's bytes (FF where nothing was written).
    std::vector<std::uint8_t> Flash(std::uint32_t offset, std::size_t length) const;
    // A word of the chip's memory as last written (0 when never written).
    std::uint32_t Memory(std::uint32_t address) const;
    std::uint8_t Register(std::uint32_t reg) const;
    std::vector<FlashCommand> FlashCommands() const;
    // The FCS table of the last check command: offset, length, value per entry.
    std::vector<std::array<std::uint32_t, 3>> FcsTable() const;
    // True once a check command found every entry equal to the flash.
    bool FcsPassed() const;
    bool Ended() const;
    std::vector<std::string> Violations() const;
    int BadFrames() const;
    std::size_t BytesTaken() const;
    bool WaitForBytes(std::size_t bytes, std::chrono::milliseconds timeout) const;

    void OnBytes(ModemSim& sim, std::string_view bytes);

private:
    struct Running {
        int slot = 0;
        std::uint32_t buffer = 0;
        std::uint32_t bytes = 0;
        std::chrono::steady_clock::time_point until{};
    };

    void Reset();
    void Pace(std::size_t bytes, bool continuous);
    // Caller holds m_mutex for the rest.
    void Handle(ModemSim& sim, const std::vector<std::uint8_t>& body);
    void Answer(ModemSim& sim, std::string_view data, bool holdLine = false);
    void Event(ModemSim& sim, std::uint32_t code, std::chrono::milliseconds after = {}, bool holdLine = false);
    void WriteWord(std::uint32_t address, std::uint32_t value);
    void WriteReg(ModemSim& sim, std::uint32_t reg, std::uint8_t value);
    std::uint32_t ReadWord(std::uint32_t address) const;
    std::vector<std::uint8_t> FlashBytes(std::uint32_t offset, std::size_t length) const;
    void CheckWrite(std::uint32_t address);
    void RunCommand(ModemSim& sim, int slot);
    void Violation(std::string text);

    RdaDeviceOptions m_options;
    std::chrono::steady_clock::time_point m_lineFree{};  // simulator thread only

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Frame being received.
    bool m_inFrame = false;
    bool m_escape = false;
    std::vector<std::uint8_t> m_frame;
    std::size_t m_need = 0;

    std::unordered_map<std::uint32_t, std::uint32_t> m_memory;
    std::array<std::uint8_t, 256> m_regs{};
    std::vector<std::uint8_t> m_flash;
    bool m_loaderRunning = false;
    bool m_ended = false;
    bool m_flashCorrupted = false;
    bool m_fcsPassed = false;
    bool m_silent = false;      // a read of silentFromRead came
    bool m_lineHeld = false;    // the XOFF of holdLineAtRead went out
    std::vector<Running> m_running;
    std::chrono::steady_clock::time_point m_busyUntil{};
    std::vector<FlashCommand> m_commands;
    std::vector<std::array<std::uint32_t, 3>> m_fcsTable;
    std::vector<std::string> m_violations;
    int m_badFrames = 0;
    std::size_t m_taken = 0;
};

}  // namespace corv::modemsim
