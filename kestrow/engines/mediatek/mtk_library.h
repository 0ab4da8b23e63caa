// The MediaTek vendor libraries as the engine sees them: the flash library (download agent, scatter file and
// images, the flash download with its progress callbacks), the META library (connection in META mode and the
// module's file system) and the challenge handlers. Their inner working is the vendor's.
//
// A binding for this system is a shared library that exports `CorvMtkFlashLibrary` and `CorvMtkMetaLibrary`
// (each returning an object of the interfaces below); LoadMtkLibraries opens it with dlopen from the configured
// path (the program's own binding, which speaks to the module over its serial port, unless another is
// configured). Without one, every call fails with a "not installed" code and text. Tests install fakes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corv::kestrow {

using MtkHandle = std::intptr_t;  // 0: none
inline constexpr int kMtkNotInstalled = 0x7FFF0001;

struct MtkRomSetting {
    int version = 0;
    std::string scatterPath;  // the library's own: the scatter file the setting was read from
};

// One image of the loaded scatter file.
struct MtkRomInfo {
    std::uint32_t kind = 0;  // kind or status word; 0x10000000..0x100000FF report a broken image
    std::string path;        // the image file's path
    bool enabled = false;
};

struct MtkDownloadInfo {
    std::uint32_t usbSupported = 0;  // "Brom_usb_supported"
    std::uint32_t allowKind2 = 0;    // images of kind 2 may be written
};

// The download agent's report on the module's flash, as the library decodes it.
struct MtkDaReport {
    bool decoded = true;
    std::uint16_t idWords[4] = {};        // ID words 80..86: maker, device, ...
    std::uint16_t extendedWords[4] = {};  // words 200..206 (eMMC maker in the first)
    std::string text1;                    // the two description texts the library decodes
    std::string text2;
};

// What a flash download needs besides the loaded firmware.
struct MtkFlashRequest {
    int comPort = 0;
    std::string portPath;  // the device node of comPort in the tool's port map; empty when it has none
    int baudCode = 0;
    int chipCode = 254;
    int clockCode = 254;
    int bootTimeoutMs = 30000;
    bool usb = false;             // the module's new port after a reconnect (download mode 1)
    bool formatAfter = false;     // after-download action 0: format and download
    bool metaAfter = false;       // after-download action 2: the module boots into META mode afterwards
    MtkHandle da = 0;
    MtkHandle dl = 0;
};

// The library reports progress through these; the percent is the low byte of its first argument.
struct MtkFlashCallbacks {
    std::function<void()> daStart, binStart, bootloaderStart, preFormatStart, updateParamsStart, postProcessStart,
        connImageStart, connDaStart;
    std::function<void(int percent)> daProgress, binProgress, bootloaderProgress, preFormatProgress,
        updateParamsProgress, postProcessProgress, connImageProgress, connDaProgress, formatProgress;
    std::function<void(int kind, std::uint32_t address, std::uint64_t length)> formatReport;
    // 0 goes on; anything else stops the download.
    std::function<int(const MtkDaReport& report)> flashIdCheck;
};

class IMtkFlashLibrary {
public:
    virtual ~IMtkFlashLibrary() = default;
    virtual int DA_Create(MtkHandle* da) = 0;
    virtual int DA_Load(MtkHandle da, const std::string& path) = 0;
    virtual int DA_Unload(MtkHandle da) = 0;
    virtual int DA_Destroy(MtkHandle* da) = 0;
    virtual int GetROMSetting(const std::string& scatterPath, MtkRomSetting* setting) = 0;
    virtual int DL_Create(MtkHandle* dl) = 0;
    virtual int DL_CreateROMEntries(MtkHandle dl, const MtkRomSetting& setting) = 0;
    virtual int DL_AutoLoadByScatRegionName(MtkHandle dl, const std::string& scatterPath) = 0;
    virtual int DL_AutoLoadROMFiles(MtkHandle dl) = 0;
    virtual int DL_SetPacketLength(MtkHandle dl, int length) = 0;
    virtual int DL_GetBootloaderInfo(MtkHandle dl, bool* present) = 0;
    virtual int DL_BL_SetEnableAttr(MtkHandle dl, bool enable) = 0;
    virtual int DL_GetCount(MtkHandle dl, int* count) = 0;
    virtual int DL_Rom_GetInfoAll(MtkHandle dl, std::vector<MtkRomInfo>* roms) = 0;
    virtual int DL_Rom_SetEnableAttr(MtkHandle dl, int index, bool enable) = 0;
    virtual int DL_GetCount_Ex(MtkHandle dl, int* count) = 0;
    virtual int DL_Rom_GetInfoAll_Ex(MtkHandle dl, std::vector<MtkRomInfo>* roms) = 0;
    virtual int DL_Rom_SetEnableAttr_Ex(MtkHandle dl, int index, bool enable) = 0;
    virtual int DL_GetInfo_Ex(MtkHandle dl, MtkDownloadInfo* info) = 0;
    virtual int DL_Rom_UnloadAll(MtkHandle dl) = 0;
    virtual int DL_Destroy(MtkHandle* dl) = 0;
    // Runs the download; `stop` holds the stop value when the page asks to stop.
    virtual int FlashDownload(const MtkFlashRequest& request, const MtkFlashCallbacks& callbacks,
                              std::atomic<int>* stop) = 0;
    virtual std::string StatusText(int code) = 0;
    virtual void SetDebugLog(bool on) = 0;
};

struct MtkMetaRequest {
    int comPort = 0;
    std::string portPath;  // the device node of comPort in the tool's port map; empty when it has none
    bool usb = false;
    int chipCode = 254;
    int clockCode = 254;
    std::vector<int> baudCodes;  // serial: 6, 7, 8, 9
    int connectTimeoutMs = 0;    // 40000 serial, 20000 USB
    std::function<void()> bootInBrom;
};

class IMtkMetaLibrary {
public:
    virtual ~IMtkMetaLibrary() = default;
    virtual int GetAvailableHandle(MtkHandle* meta) = 0;
    virtual int Init(MtkHandle meta) = 0;
    virtual int ConnectWithTarget(MtkHandle meta, const MtkMetaRequest& request, std::atomic<int>* stop) = 0;
    virtual int FindStart(MtkHandle meta, const std::string& folder, const std::string& pattern,
                          MtkHandle* search) = 0;
    virtual int FindGetFileInfo(MtkHandle search, std::string* name) = 0;
    virtual int FindNext(MtkHandle search) = 0;
    virtual int FindClose(MtkHandle* search) = 0;
    virtual int Delete(MtkHandle meta, const std::string& path) = 0;
    virtual int Disconnect(MtkHandle meta) = 0;
    virtual std::string CodeText(int code) = 0;
    virtual void Release(MtkHandle meta) = 0;
    virtual void SetDebugLog(bool on) = 0;
};

// The libraries every MediaTek engine of the process uses.
std::shared_ptr<IMtkFlashLibrary> MtkFlashLibrary();
std::shared_ptr<IMtkMetaLibrary> MtkMetaLibrary();
// Installs libraries (a binding, or fakes in tests); null restores "not installed".
void SetMtkLibraries(std::shared_ptr<IMtkFlashLibrary> flash, std::shared_ptr<IMtkMetaLibrary> meta);
// Opens a binding with dlopen. False with the reason when it cannot be used; the libraries are then "not
// installed" ones whose status texts carry that reason.
bool LoadMtkLibraries(const std::string& bindingPath, std::string* error);
// The program's own binding: "libkestrow-mtk.so" beside the running program, else in the library folder of
// its install ("../lib/kestrow"); empty when neither holds one.
std::string DefaultMtkBindingPath();

}  // namespace corv::kestrow
