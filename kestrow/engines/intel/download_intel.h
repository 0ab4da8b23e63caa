// Intel-chipset modules take five ".fls" files through the vendor's console download tool, which
// addresses the module by a USB channel number. The engine finds the channel of the module that has just
// entered its download mode (or takes the page's channel number), runs the tool, and turns its output
// into status texts and a progress position.
//
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/vendor_runner.h"

namespace corv::kestrow {

struct FLS_ITEM {
    std::string name;  // upper-cased file name without ".FLS"
    std::string path;
    bool present = false;
};

inline constexpr const char* kIntelToolName = "DownloadTool.exe";
inline constexpr int kFlsSlots = 5;  // PSI, SLB, FW, MOD, MSY

// Reads the instances present now with their channels; false when they cannot be read.
using UsbChannelReader = std::function<bool(const std::string& deviceId, std::vector<UsbChannel>* channels)>;

// The page's lock around the scan, so two channels never take the same newly active module.
std::mutex& Intel_Usb_Scan_Lock();

// Slot of an upper-cased file name without ".FLS": "PSI" 0, "SLB" 1, "_FW" 2, "MSY" 4, "MOD_" or "SAM_" 3.
// False with "FAIL, Get %s.fls file index error!" in *failText otherwise.
bool Get_Fls_File_Index(const std::string& name, int* slot, std::string* failText);

class CDownload_Intel : public CEngineCommon {
public:
    std::string usbDevId = "VID_058B&PID_0041";
    std::array<FLS_ITEM, kFlsSlots> flsItems{};
    int eraseMode = 0;
    bool logFlag = false;
    std::vector<std::string> usbDevNames;
    int usbDevCount = 0;
    int usbNumberMode = 0;  // 0: scan for the module's channel, 1: the channel number is the USB number
    std::string toolDir;

    // How the channels are read; the system's devices unless a test sets another reader.
    UsbChannelReader channelReader = Get_Usb_Create_File_Numbers;
    // The scan's limit and pause between two looks at the devices.
    std::chrono::milliseconds scanTimeout{14000};
    std::chrono::milliseconds scanInterval{200};
    // Output silence allowed once the module's boot loader is active; any progress restarts it.
    std::chrono::milliseconds toolTimeout{35000};
    // After its pass lines, how long the tool may take to let go of the module and end by itself; one still
    // running then is ended, so that it cannot hold the module.
    std::chrono::milliseconds exitGrace{2000};

    bool LOAD_FW_FILE(const std::string& chosenPath);
    // 0 pass, 1 fail.
    int Download_FW();

    bool Scan_Active_Usb_Ch(int* usbNumber, std::string* instance);
    bool DL_FLS_FILE_IN_EXE();
    std::string Tool_Path() const;

    // The progress rules over the tool's output, applied after each chunk; exposed for tests.
    void Begin_Output();
    RunVerdict Apply_Output_Rules(CVendorRun& run, std::string_view chunk);
    int Progress_Base_Permille() const { return m_basePermille; }

private:
    enum class Phase { BeforeBoot, BetweenFiles, InFile };
    Phase m_phase = Phase::BeforeBoot;
    int m_basePermille = 0;    // exact thousandths: 0.05 + 0.1 + 0.1 + 0.1 + 0.5 + 0.1 must reach 0.95
    int m_weightPermille = 0;
    std::array<std::string, kFlsSlots> m_markers;
};

}  // namespace corv::kestrow
