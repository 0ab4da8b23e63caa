// The device side of the DIAG, DMSS and streaming download protocols, as a byte handler of the module
// simulator: a module that answers the status query, switches into download mode, takes a RAM programmer
// (DMSS writes and GO) and then speaks the streaming protocol (hello, security mode, partition table,
// open image, block writes with acknowledgements, close, reset).
//
// Frames are HDLC-like: optional 7E, escaped body (7E -> 7D 5E, 7D -> 7D 5D), FCS-16 low byte first, 7E.
// The framing here is written independently of the engines' code so a test checks one against the other.
//
// Faults can be set per command code for the next replies: a dropped reply, a reply with a wrong check,
// a reply cut into pieces that arrive apart, a NAK instead of the reply, and for block writes an
// acknowledgement of another address sent ahead of the right one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modem-sim/modem_sim.h"

namespace corv::modemsim {

// The device's frame check: FCS-16 (reflected polynomial 0x8408, start 0xFFFF, sent complemented), from a
// table that this file works out bit by bit; the engines use a table of their own, so a mistake in one cannot
// hide in both.
std::uint16_t DmssDeviceFcs(const std::uint8_t* bytes, std::size_t count);

struct DmssDeviceOptions {
    // Raw answer to the DIAG status query 0x0C; the default is the bad-command reply of a running module
    // on its DIAG port. Empty: no answer (a UART port).
    std::string statusReply = std::string("\x13\x0C\xD2\x7A\x7E", 5);
    std::uint16_t dmssBlockSize = 1024;   // largest DMSS write, in the parameter reply
    std::uint32_t streamBlockSize = 1024; // preferred block size, in the hello reply
    std::uint32_t flashBase = 0;
    std::string flashId = "SIM_NAND";
    // Status of a partition table sent without the override flag (1: differs from the one in flash).
    std::uint8_t partitionStatus = 0;
    // Status of a table sent with the override flag.
    std::uint8_t partitionOverrideStatus = 0;
    // Statuses of the first tables sent, one each in order (a module that refuses one table and takes
    // another); the tables after them get the two statuses above.
    std::vector<std::uint8_t> partitionStatusQueue;
    // Writes longer than these are refused with a NAK (0: any length is taken): a boot loader or a
    // programmer that takes no more than it can hold.
    std::uint32_t refuseDmssWritesAbove = 0;
    std::uint32_t refuseStreamWritesAbove = 0;
    // The module starts on its UART AT port with echo off: it takes only "AT+JDL=<baud>" (answered "OK"),
    // ignores every other byte, and then serves the download protocols on the same port.
    bool uartAtPort = false;
    // In download mode the status query is answered by the boot loader: the secondary one names itself
    // "OSBL" (normal download), the primary one "PBL" (emergency download).
    bool secondaryBootLoader = false;
    // The module is in its download mode already (its boot loader answers the status query).
    bool startInBootLoader = false;

    // An MDM module whose boot loader takes its programmer over Sahara (raw little-endian packets, no framing).
    bool sahara = false;
    enum class Start { Firmware, SaharaWaiting, Programmer, SaharaEnded };
    // Where an MDM module starts: running its firmware (DIAG), waiting in Sahara with its Hello unanswered,
    // running the streaming programmer already, or in Sahara with its programmer's transfer over: that boot
    // loader answers every packet and the no-operation frame with its end-of-image packet until a streaming
    // frame comes, which the programmer it holds takes.
    Start start = Start::Firmware;
    // Raw answer of a running MDM module's DIAG port to the DMSS no-operation frame; empty: the port's
    // refusal of a bad command (13 06 88 D5 7E).
    std::string nopReply;
    std::uint32_t saharaImageId = 13;       // 7 asks for the normal programmer, others for the emergency one
    std::uint32_t programmerSize = 0;       // bytes the boot loader asks for
    std::uint32_t saharaChunk = 4096;       // bytes per read request
    bool saharaBackwards = false;           // asks for the chunks last one first, and the first one twice
    std::uint32_t endOfImageStatus = 0;     // status of the end-of-image packet
    // The loader takes this long before each read request after the first (a late answer).
    std::chrono::milliseconds saharaLateReply{0};
    // Where the loader stops answering: never; from the start (no Hello at all); after its Hello (which it
    // gives for every no-operation frame, while the Hello response gets nothing); after the first piece of the
    // programmer it asked for (nothing more to anything); at the end (Done gets no Done response).
    enum class Silence { Never, Always, AfterHello, AfterFirstPiece, BeforeDone };
    Silence saharaSilence = Silence::Never;
    // The loader meets the Hello response with its end of the image instead of a read request.
    bool saharaEndForHello = false;
};

// What the module does on its way through the download: each changes how it sits on the bus.
enum class DmssEvent {
    DownloadMode,      // took the DIAG download command: restarts into its boot loader
    UartDownloadMode,  // took the AT download switch: stays on its UART
    ProgrammerStarted, // took GO: restarts into the RAM programmer
    Reset,             // took the streaming reset: restarts into its firmware
};

enum class DmssFault {
    DropReply,   // answer nothing
    BadCheck,    // the reply's frame check is wrong
    SplitReply,  // the reply comes in three pieces, 30 ms apart
    Nak,         // a streaming NAK (0E, error code 4 little-endian) instead of the reply
    StaleAck,    // block write: first an ack of another address, then the right one 50 ms later
};

class DmssDevice {
public:
    // Takes the simulator's byte stream at once.
    static std::shared_ptr<DmssDevice> Install(ModemSim& sim, DmssDeviceOptions options = {});
    // Answers "AT+JDL=<baud>" with OK in command mode and takes the stream from then on, in its download mode.
    // The other rows of the simulator (the NV items' AT commands, say) answer before the switch.
    static std::shared_ptr<DmssDevice> InstallAfterUartSwitch(ModemSim& sim, DmssDeviceOptions options = {});

    // Takes bytes from a simulator (for a module that moves to a new simulator when it restarts).
    void Feed(ModemSim& sim, std::string_view bytes) { OnBytes(sim, bytes); }
    // Called on the simulator's thread after the reply that goes with the event was queued.
    void SetEventHandler(std::function<void(DmssEvent)> handler);
    // Status query answers and command mode follow the stage: firmware, boot loader, programmer.
    bool InDownloadMode() const;
    // Answers the frames of the running firmware that the download protocols leave alone (the NV service,
    // say): the reply body, or nothing to leave the frame to the refusal of an unknown command.
    using DiagService = std::function<std::optional<std::string>(const std::string& body)>;
    void SetDiagService(DiagService service);

    // Applies the fault to the next `times` replies to command `code`.
    void InjectFault(std::uint8_t code, DmssFault fault, int times = 1);

    // Command codes of the good frames received, in order.
    std::vector<std::uint8_t> Commands() const;
    // Frames whose check was wrong.
    int BadFrames() const;
    // Bytes written by streaming block writes, at their addresses.
    std::vector<std::uint8_t> Image() const;
    // Every image opened with Open Multi-Image, in order: its label ("type 5" for a numbered image type,
    // the name for an image opened by name) and the bytes its block writes put at their offsets.
    struct OpenedImage {
        std::string label;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<OpenedImage> Images() const;
    // The segment and offset of the last GO, or -1 before any.
    long GoAddress() const;
    // The programmer as the boot loader received it over Sahara, and the read requests it made.
    std::vector<std::uint8_t> SaharaImage() const;
    int SaharaRequests() const;
    // Bytes that arrived in Sahara mode outside any packet or requested data (a repeated write, say).
    std::size_t SaharaStrayBytes() const;
    std::uint64_t StreamBytes() const;
    std::vector<std::uint8_t> DmssMemory() const;
    std::vector<std::uint8_t> PartitionTable() const;
    std::vector<int> PartitionOverrides() const;
    // Every partition table received, in order, accepted or not.
    std::vector<std::vector<std::uint8_t>> PartitionTables() const;

    // The frame of a body, as the device sends it (with a start flag).
    static std::string Frame(std::string_view body, bool badCheck = false);

private:
    explicit DmssDevice(DmssDeviceOptions options) : m_options(std::move(options)) {}
    void OnBytes(ModemSim& sim, std::string_view bytes);
    void OnFrame(ModemSim& sim, const std::string& body);
    void OnAtBytes(ModemSim& sim, std::string_view bytes);
    void OnSaharaBytes(ModemSim& sim, std::string_view bytes);
    void SendSaharaRequest(ModemSim& sim);
    void Raise(DmssEvent event);
    void Send(ModemSim& sim, std::uint8_t code, const std::string& body, const std::string& raw = {});
    // A streaming NAK with "invalid command" (0E, 9 little-endian).
    void Nak(ModemSim& sim);
    bool TakeFault(std::uint8_t code, DmssFault* fault);

    DmssDeviceOptions m_options;
    std::string m_pending;  // simulator thread only
    std::string m_atLine;   // simulator thread only
    bool m_atMode = false;
    bool m_dropLineFeed = false;
    // Sahara stage, simulator thread only.
    bool m_inSahara = false;
    std::string m_saharaPending;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_saharaPlan;  // (offset, length) still to ask
    std::uint32_t m_saharaExpect = 0;   // data bytes awaited for the request in hand
    std::uint32_t m_saharaOffset = 0;
    bool m_saharaDone = false;          // end of image sent, waiting for Done
    bool m_saharaMuted = false;         // the loader answers nothing more (saharaSilence)
    std::vector<std::uint8_t> m_saharaImage;
    int m_saharaRequests = 0;
    std::size_t m_saharaStray = 0;
    bool m_downloadMode = false;
    std::function<void(DmssEvent)> m_eventHandler;
    DiagService m_diagService;

    mutable std::mutex m_mutex;
    std::map<std::uint8_t, std::vector<DmssFault>> m_faults;
    std::vector<std::uint8_t> m_commands;
    int m_badFrames = 0;
    std::vector<std::uint8_t> m_image;
    std::vector<OpenedImage> m_images;
    long m_goAddress = -1;
    std::uint64_t m_streamBytes = 0;
    std::vector<std::uint8_t> m_dmssMemory;
    std::uint32_t m_dmssBase = 0;
    std::vector<std::uint8_t> m_partitionTable;
    std::vector<int> m_partitionOverrides;
    std::vector<std::vector<std::uint8_t>> m_partitionTables;
    bool m_saharaEnded = false;  // simulator thread only
};

}  // namespace corv::modemsim
