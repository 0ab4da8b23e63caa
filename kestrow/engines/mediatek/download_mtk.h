// MediaTek modules take their firmware through the vendor's flash library: the download agent and the
// scatter file's images are loaded into it on the page's thread, and the download runs on the channel's
// worker with the library's progress callbacks turned into status texts and percentages. After the download
// the module can be put into META mode and its NV files cleared. An application list is first turned into a
// download source: a working folder with the platform's files, the listed images and a new scatter file.
//
// The download agent and the loaded images are shared by every MediaTek engine of the process: a load waits
// for no download to run, and they are released when the last engine goes.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/mediatek/mtk_library.h"

namespace corv::kestrow {

// The value the page writes into stopRequest to stop a download (the library watches it too).
inline constexpr int kMtkStopValue = 9876;
inline constexpr int kMtkMaxRoms = 35;
inline constexpr int kMtkMaxNvPatterns = 50;
inline constexpr int kMtkMaxListedFiles = 500;

// Flash type by the image file name: 0 none, 1 SST, 2 Toshiba, 4 Spansion, 5 Numonyx, 6 Winbond, 7 Macronix,
// 8 eMMC.
int Mtk_Flash_Type(const std::string& namePart);

class CDownload_MTK : public CEngineCommon {
public:
    CDownload_MTK();
    ~CDownload_MTK();

    int comPort = 0;
    int baudCode = 0;
    int chipCode = 254;
    int clockCode = 254;
    MtkRomSetting romSetting;
    int romCount = 0;
    std::vector<MtkRomInfo> romTable;    // basic form, version-1 loads
    std::vector<MtkRomInfo> romTableEx;  // after every load
    bool bootloaderPresent = false;
    MtkDownloadInfo downloadInfo;
    std::string moduleName;
    int flashType = 0;
    int downloadMode = 0;         // 0 fixed port, 1 the module's new port
    int afterDownloadAction = 0;  // 2: META mode and NV clearing; otherwise a confirmation countdown
    std::vector<std::string> nvPatterns;
    MtkHandle metaHandle = 0;
    std::string scatterPath;
    std::string downloadSourceFolder;
    int firmwareKind = 0;  // 0 scatter file, 1 application list
    std::string toolDir;   // base of the download-source folders; must be an absolute folder
    std::string newFlashId;
    std::vector<std::string> acceptedFlashIds;  // "0x%08X", at most 8 are looked at

    // The present ports' numbers, as Get_Com_Port_List gives them: the new-port search compares its lists.
    std::function<bool(int* numbers, int capacity, int* count)> portLister = Get_Com_Port_List;

    // Pauses of the run; tests shorten them.
    std::chrono::milliseconds portPollInterval{400};
    int portSearchSeconds = 25;
    std::chrono::milliseconds confirmStep{400};
    std::chrono::milliseconds metaPause{600};
    std::chrono::milliseconds deletePause{120};      // after each system NV file deleted
    std::chrono::milliseconds userDeletePause{100};  // after each user NV file deleted

    // Loading, on the page's thread; false with the text in statusText.
    bool Load_DA_File(const std::string& path);
    bool Load_ROM_Files(const std::string& scatter);
    bool Get_Module_Flash_Name();
    bool LOAD_BIN_FILE();
    bool Unload_ROM_Files();
    bool Unload_DA_File();
    void Set_Debug_Log_Enable(bool on);

    // 0 pass, 1 fail (worker thread).
    int Download_FW();
    bool Search_Dynamic_Com_Port(int* port);
    bool Check_Flash_Tool_Result(int code);
    // The flash-ID check the library calls with the download agent's report: 0 goes on.
    int Check_Flash_Id(const MtkDaReport& report);

    // META mode and NV clearing.
    bool Load_Nv_Type_File(int nvType, const std::string& folder);
    bool Init_META();
    bool Enter_Meta_Mode(int chip, int clock);
    bool Enter_Meta_Mode_Uart(int chip, int clock);
    bool Enter_Meta_Mode_Usb();
    bool Clear_Nv_Files();
    int Meta_List_Files(const std::string& folder, std::vector<std::string>* names);
    bool Disconnect_Meta();
    bool Check_Meta_Result(int code, const char* step);

    // Download source from an application list.
    bool JUDGE_SCAT_FILE(const std::string& path, int* kind);
    bool Prepare_Download_Source(const std::string& appList, const std::string& platform, std::string* scatter);
    bool Copy_Platform_Files(const std::string& source, const std::string& work);
    bool COPY_APP_FILE(const std::string& appList, const std::string& work);
    bool SETUP_APP_SCAT_FILE(const std::string& appList, const std::string& source, const std::string& work,
                             std::string* scatter);

private:
    int DL_Flash_Tool(bool dynamicPort);
    MtkFlashCallbacks Callbacks();
    bool Fail(const std::string& text);
    bool Stopped() const { return stopRequest.load() == kMtkStopValue; }
    // After a failed connection: when the module's port has no serial device now, statusText goes on with the
    // port, its path and what stands there.
    void Name_Missing_Port();

    bool m_registered = false;
};

// Splits at any of the delimiter characters, skipping empty items; the item with the index (from 0).
bool Get_Split_Item(const std::string& text, const std::string& delimiters, int index, std::string* item);

}  // namespace corv::kestrow
