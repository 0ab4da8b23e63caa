// A MediaTek module as the program's own flash and META binding meets it on its serial port, as a byte
// handler of the simulator. The wire protocol is the binding's (kestrow/engines/mediatek/binding/PROTOCOL.md):
// frames "MK", type, length (32-bit little-endian), payload, CRC-32 of type, length and payload; one answer
// frame of type | 0x80 per request, its payload a 32-bit status followed by the request's data.
//
// The device takes the download agent, answers with its flash report, formats on request, and stores each
// image it is sent; the images are what the host sent only when each one's CRC-32 (computed here, with code
// of the device's own) matches. After a download that asked for it the module is in META mode; a META
// connection otherwise boots it from its boot ROM. In META mode it lists and deletes the files of its two NV
// folders.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corv::modemsim {

struct MtkDeviceOptions {
    // The flash report's ID words (bytes 80..86 of the agent's report) and its eMMC words (200..206).
    std::uint16_t idWords[4] = {0x00EF, 0x0040, 0x0016, 0x0000};
    std::uint16_t extendedWords[4] = {};
    std::string text1 = "Winbond W25Q64";
    std::string text2;
    // The module's file system as a flashed module holds it: the system NV files in "Z:\" (calibration and
    // identity, which the NV name patterns of the sample TYPE_1.txt keep, and settings the firmware rebuilds)
    // and the user's data in "C:\UFS". A module without user data has an empty userFiles.
    std::vector<std::string> systemFiles = {"NVRAM_CALIBRAT_RF_000", "NVRAM_IMEI_000", "NVRAM_BARCODE_000",
                                            "NVRAM_SETTINGS_000", "NVRAM_NETWORK_000"};
    std::vector<std::string> userFiles = {"phonebook.db", "sms.db", "alarm.cfg"};
    bool damageImageData = false;          // the first byte of every image arrives with a bit flipped
    // Called on the simulator's thread when a download's finish asks the module to come up in META mode,
    // before the module answers: a test takes the module's port away there, as a module pulled while it
    // restarts.
    std::function<void()> restartingIntoMeta;
};

class MtkDevice {
public:
    // Status words of an answer.
    static constexpr std::uint32_t kOk = 0;
    static constexpr std::uint32_t kBadFrame = 1;
    static constexpr std::uint32_t kOutOfOrder = 2;
    static constexpr std::uint32_t kDataCheck = 3;
    static constexpr std::uint32_t kNoFile = 4;
    static constexpr std::uint32_t kBadRequest = 5;

    struct Image {
        std::uint32_t index = 0;
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    // Installs a device as the simulator's byte handler; the handler keeps it alive.
    static std::shared_ptr<MtkDevice> Install(ModemSim& sim, MtkDeviceOptions options = {});
    explicit MtkDevice(MtkDeviceOptions options);

    // The device's own CRC-32 (reflected, polynomial EDB88320).
    static std::uint32_t Crc32(const std::uint8_t* data, std::size_t length);

    std::vector<std::uint8_t> DownloadAgent() const;
    // The images stored by the last download, in the order they were written.
    std::vector<Image> Images() const;
    int Formats() const;
    bool Finished() const;  // the last download ended with its finish request
    bool InMeta() const;
    bool BootedFromBrom() const;  // the last META connection booted the module from its boot ROM
    std::vector<std::string> Files(const std::string& folder) const;  // "Z:\" or "C:\UFS", full paths
    std::vector<std::string> Deleted() const;
    int BadFrames() const;

    // While held, the answers to image data stay with the device; the test waits for the first one held.
    void HoldImageData(bool hold);
    bool WaitImageDataHeld(std::chrono::milliseconds timeout) const;

    void OnBytes(ModemSim& sim, std::string_view bytes);

private:
    enum class Stage { Brom, Agent, AgentLoaded, Image, Meta };

    // Caller holds m_mutex.
    void Handle(ModemSim& sim, std::uint8_t type, const std::vector<std::uint8_t>& payload);
    void Answer(ModemSim& sim, std::uint8_t type, std::uint32_t status, const std::string& data = {});
    static std::string Frame(std::uint8_t type, const std::string& payload);

    MtkDeviceOptions m_options;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::uint8_t> m_rx;
    Stage m_stage = Stage::Brom;
    std::uint32_t m_expect = 0;  // bytes of the agent or image being received
    std::vector<std::uint8_t> m_agentRx;
    std::vector<std::uint8_t> m_agent;
    Image m_current;
    std::vector<Image> m_images;
    int m_formats = 0;
    bool m_finished = false;
    bool m_metaAfter = false;
    bool m_bootedFromBrom = false;
    std::map<std::string, std::vector<std::string>> m_files;
    std::vector<std::string> m_deleted;
    int m_badFrames = 0;
    bool m_hold = false;
    std::vector<std::string> m_held;  // answers not yet sent
};

}  // namespace corv::modemsim
